#include <cmath>

#include "jetfunctiontable.h"
#include "jetvalue.h"

namespace kh::store::jet {

namespace {

const FunctionEntry kFunctions[] = {
    {{"", "kh_finance_none", 0, 0, F, F}, nullptr, nullptr, T},
};

}  // namespace

std::span<const FunctionEntry> financialFunctions() { return kFunctions; }

}  // namespace kh::store::jet
