#pragma once
// The module's one range table, built when the module is loaded: the
// controller's start values, value texts, text parsing and menu sync use it.
#include "ParamRangeTable.h"

namespace MyCompanyName {

extern const hv::ParamRangeTable sharedRangeTable;

} // namespace MyCompanyName
