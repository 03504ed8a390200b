#pragma once
#include <stdexcept>
#include <string>

namespace workbook {

// Any failure to read or write a workbook; the message says what and where, for a status text.
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace workbook
