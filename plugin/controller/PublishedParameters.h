#pragma once
// The controller's parameter objects, made from the rows of the parameter
// table: the class, the value texts and the start value follow from a row.
#include "ParameterTable.h"
#include "genParameter.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace MyCompanyName {

// The formatter of a genParameter's text kind; nullptr for the other kinds.
ValueFormatter formatterOf(hv::ValueText text);

// A new parameter (reference count 1, owned by the caller) for a published
// row. Stored settings start at their range table default, the rest at 0.
Steinberg::Vst::Parameter* createParameter(const hv::ParameterRow& row);

// Column `column` of a scope series: a read-only meter titled by the series.
Steinberg::Vst::Parameter* createScopeColumnParameter(const hv::ScopeColumnSeries& series, Steinberg::int32 column);

} // namespace MyCompanyName
