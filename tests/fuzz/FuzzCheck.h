#pragma once
// What a fuzz target demands beyond "no crash". A failed demand throws
// CheckFailure from the target's own code (never from inside a plug-in call):
// libFuzzer reports the uncaught exception as a crash with its text, and the
// seed replay test reports it as a test failure.
#include <sstream>
#include <stdexcept>
#include <string>

namespace hv::fuzz {

struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace hv::fuzz

// HV_FUZZ_CHECK(condition, "text " << value << ...)
#define HV_FUZZ_CHECK(condition, message)                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::ostringstream hv_fuzz_text_;                                                      \
            hv_fuzz_text_ << __FILE__ << ":" << __LINE__ << ": " << message;                       \
            throw ::hv::fuzz::CheckFailure(hv_fuzz_text_.str());                                   \
        }                                                                                          \
    } while (false)
