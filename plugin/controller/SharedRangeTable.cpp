/*
 * Defines the single range table object that the header declares extern.
 */
#include "SharedRangeTable.h"

namespace MyCompanyName {

const hv::ParamRangeTable sharedRangeTable;

} // namespace MyCompanyName
