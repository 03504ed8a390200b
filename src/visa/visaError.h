#pragma once
#include <stdexcept>
#include <string>

namespace visa {

// Any failed instrument exchange: a bad or unknown resource, an open that fails, a time-out,
// a closed or hung-up port. The message says which, for diagnostics.
class VisaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace visa
