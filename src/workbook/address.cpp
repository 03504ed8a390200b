#include "cellReference.h"
#include "workbook.h"
#include "xlsxLimits.h"

#include <cstring>

namespace workbook {

namespace detail {

bool parseCellReference(const char* text, std::size_t size, int* row, int* column) {
    std::size_t i = 0;
    int col = 0;
    for (; i < size && i < 4; ++i) {
        const char c = text[i];
        int letter;
        if (c >= 'A' && c <= 'Z')
            letter = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z')
            letter = c - 'a' + 1;
        else
            break;
        col = col * 26 + letter;
    }
    if (i == 0 || col > limits::maxColumns)
        return false;
    if (i == size || text[i] < '1' || text[i] > '9')
        return false;
    int r = 0;
    for (; i < size; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + (c - '0');
        if (r > limits::maxRows)
            return false;
    }
    *row = r;
    *column = col;
    return true;
}

} // namespace detail

std::string columnName(int column) {
    if (column < 1 || column > limits::maxColumns)
        throw WorkbookError("column number " + std::to_string(column) + " is outside 1.." +
                            std::to_string(limits::maxColumns));
    std::string name;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        name.insert(name.begin(), char('A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

void parseAddress(const std::string& a1, int* row, int* column) {
    if (!detail::parseCellReference(a1.data(), a1.size(), row, column))
        throw WorkbookError("'" + a1 + "' is not a cell address such as A1");
}

} // namespace workbook
