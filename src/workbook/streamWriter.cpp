#include "cellText.h"
#include "customProperties.h"
#include "packageParts.h"
#include "textCheck.h"
#include "workbook.h"
#include "xlsxLimits.h"
#include "zipWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace workbook {

namespace {

// The fastest deflate: sheets are very repetitive and still shrink about ten-fold, and the
// save's time is the deflate's time.
constexpr int deflateLevel = 1;
// Sheet text handed to the deflate in pieces of this size.
constexpr std::size_t sheetChunk = 128 * 1024;

const char* const sheetHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
const char* const sheetTail = "</sheetData></worksheet>";

// Column letters of every column, made once: the writer's hot path only copies them.
struct ColumnLetters {
    std::array<std::array<char, 4>, limits::maxColumns + 1> text{};
    std::array<std::uint8_t, limits::maxColumns + 1> size{};
    ColumnLetters() {
        for (int c = 1; c <= limits::maxColumns; ++c) {
            const std::string name = columnName(c);
            size[std::size_t(c)] = std::uint8_t(name.size());
            std::copy(name.begin(), name.end(), text[std::size_t(c)].begin());
        }
    }
};

const ColumnLetters& letters() {
    static const ColumnLetters table;
    return table;
}

} // namespace

struct StreamWriter::Impl {
    Destination to;
    std::string what; // message prefix naming the file
    detail::ZipWriter zip;
    std::string sheet; // sheet text not yet deflated; sheetUsed bytes of it are filled
    std::size_t sheetUsed = 0;
    bool finished = false;
    DocumentProperties properties; // checked; written at finish()
    int lastRow = 0; // position of the last cell written, for the order check
    int lastColumn = 0;
    int extentRows = limits::maxRows; // the declared extent, or the sheet's
    int extentColumns = limits::maxColumns;
    char rowText[12] = {};
    std::size_t rowTextSize = 0;
    const ColumnLetters& columns = letters();

    // The longest number cell: <c r="XFD1048576"><v>-1.2345678901234567e-308</v></c>.
    static constexpr std::size_t maxNumberCell = 64;

    explicit Impl(const Destination& d)
        : to(d), what("Cannot write workbook '" + d.name + "': "), zip(d, deflateLevel) {
        sheet.resize(sheetChunk + 64 * 1024);
    }

    void part(const char* name, std::string_view text) {
        zip.beginEntry(name);
        zip.add(text);
        zip.endEntry();
    }

    void flushSheet() {
        zip.add(std::string_view(sheet.data(), sheetUsed));
        sheetUsed = 0;
    }

    // Room for n more bytes of sheet text; the pointer to write them at.
    char* room(std::size_t n) {
        if (sheetUsed + n > sheet.size())
            sheet.resize(std::max(sheet.size() * 2, sheetUsed + n));
        return sheet.data() + sheetUsed;
    }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        sheetUsed += text.size();
    }
    template <std::size_t N> static char* copy(char* at, const char (&literal)[N]) {
        std::memcpy(at, literal, N - 1);
        return at + N - 1;
    }

    // Validates the position, opens a new row when it changes.
    void cellStart(int row, int column) {
        if (finished)
            throw WorkbookError(what + "the writer is already finished");
        if (row < 1 || row > extentRows || column < 1 || column > extentColumns)
            throw WorkbookError(what + "cell row " + std::to_string(row) + ", column " +
                                std::to_string(column) + " is outside the sheet");
        if (row < lastRow || (row == lastRow && column <= lastColumn))
            throw WorkbookError(what + "cell " + columnName(column) + std::to_string(row) +
                                " comes after " + columnName(lastColumn) + std::to_string(lastRow) +
                                "; cells must be written in order");
        if (row != lastRow) {
            if (lastRow != 0)
                put("</row>");
            if (sheetUsed >= sheetChunk)
                flushSheet();
            rowTextSize =
                std::size_t(std::to_chars(rowText, rowText + sizeof rowText, row).ptr - rowText);
            char* at = room(16 + rowTextSize);
            at = copy(at, "<row r=\"");
            std::memcpy(at, rowText, rowTextSize);
            at = copy(at + rowTextSize, "\">");
            sheetUsed = std::size_t(at - sheet.data());
        }
        lastRow = row;
        lastColumn = column;
    }

    // `<c r="B12` at `at`; returns the end.
    char* reference(char* at, int column) const {
        at = copy(at, "<c r=\"");
        std::memcpy(at, columns.text[std::size_t(column)].data(), 4);
        at += columns.size[std::size_t(column)];
        std::memcpy(at, rowText, rowTextSize);
        return at + rowTextSize;
    }
};

StreamWriter::StreamWriter(const Destination& to, int lastRow, int lastColumn)
    : impl_(std::make_unique<Impl>(to)) {
    try {
        begin(lastRow, lastColumn);
    } catch (...) {
        if (to.fd < 0)
            ::unlink(to.name.c_str()); // the destructor does not run for a writer never made
        throw;
    }
}

void StreamWriter::begin(int lastRow, int lastColumn) {
    Impl& d = *impl_;
    const bool declared = lastRow > 0 && lastColumn > 0;
    if (declared && (lastRow > limits::maxRows || lastColumn > limits::maxColumns))
        throw WorkbookError(d.what + "the extent " +
                            columnName(std::min(lastColumn, limits::maxColumns)) +
                            std::to_string(lastRow) + " is outside the sheet");
    // Without custom properties; finish() replaces the first two parts if some are set.
    impl_->part("[Content_Types].xml", detail::contentTypesXml(false));
    impl_->part("_rels/.rels", detail::packageRelationshipsXml(false));
    impl_->part("xl/workbook.xml", detail::workbookXml);
    impl_->part("xl/_rels/workbook.xml.rels", detail::workbookRelationshipsXml);
    impl_->part("xl/styles.xml", detail::stylesXml);
    impl_->zip.beginEntry("xl/worksheets/sheet1.xml");
    d.put(sheetHead);
    if (declared) {
        // Readers that stream (openpyxl's read-only mode) size the rows by it.
        d.extentRows = lastRow;
        d.extentColumns = lastColumn;
        d.put("<dimension ref=\"A1:" + columnName(lastColumn) + std::to_string(lastRow) + "\"/>");
    }
    d.put("<sheetData>");
}

StreamWriter::~StreamWriter() {
    // An unfinished workbook is no workbook: its file goes.
    if (impl_ && !impl_->finished && impl_->to.fd < 0)
        ::unlink(impl_->to.name.c_str());
}

void StreamWriter::write(int row, int column, const CellValue& value) {
    switch (value.kind()) {
    case CellValue::Kind::Empty:
        impl_->cellStart(row, column);
        break;
    case CellValue::Kind::Text:
        writeText(row, column, value.asText());
        break;
    case CellValue::Kind::Integer:
        writeInteger(row, column, value.asInteger());
        break;
    case CellValue::Kind::Double:
        writeDouble(row, column, value.asNumber());
        break;
    }
}

void StreamWriter::writeText(int row, int column, const std::string& text) {
    Impl& d = *impl_;
    if (!detail::isCellText(text))
        throw WorkbookError(d.what + "cell " + columnName(column) + std::to_string(row) +
                            " holds text that is not valid UTF-8");
    if (detail::characterCount(text) > limits::maxTextCharacters)
        throw WorkbookError(d.what + "cell " + columnName(column) + std::to_string(row) +
                            " holds more text than a cell can");
    d.cellStart(row, column);
    // An empty text is no cell at all, as spreadsheet programs save it.
    if (text.empty())
        return;
    std::string spelled;
    spelled.reserve(text.size() + 16);
    detail::appendCellText(spelled, text);
    char* at = d.reference(d.room(Impl::maxNumberCell), column);
    d.sheetUsed = std::size_t(at - d.sheet.data());
    d.put(detail::needsPreserve(text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                      : "\" t=\"inlineStr\"><is><t>");
    d.put(spelled);
    d.put("</t></is></c>");
}

void StreamWriter::writeInteger(int row, int column, std::int64_t v) {
    Impl& d = *impl_;
    d.cellStart(row, column);
    char* at = d.reference(d.room(Impl::maxNumberCell), column);
    at = Impl::copy(at, "\"><v>");
    at = std::to_chars(at, at + 24, v).ptr;
    at = Impl::copy(at, "</v></c>");
    d.sheetUsed = std::size_t(at - d.sheet.data());
}

void StreamWriter::writeDouble(int row, int column, double v) {
    Impl& d = *impl_;
    d.cellStart(row, column);
    // NaN and infinities have no spelling that other readers accept: a blank cell.
    if (!std::isfinite(v))
        return;
    char* at = d.reference(d.room(Impl::maxNumberCell), column);
    at = Impl::copy(at, "\"><v>");
    at = detail::putShortestDouble(at, v);
    at = Impl::copy(at, "</v></c>");
    d.sheetUsed = std::size_t(at - d.sheet.data());
}

void StreamWriter::setDocumentProperties(DocumentProperties properties) {
    Impl& d = *impl_;
    if (d.finished)
        throw WorkbookError(d.what + "the writer is already finished");
    detail::checkDocumentProperties(properties, d.what);
    d.properties = std::move(properties);
}

void StreamWriter::finish() {
    Impl& d = *impl_;
    if (d.finished)
        throw WorkbookError(d.what + "the writer is already finished");
    if (d.lastRow != 0)
        d.put("</row>");
    d.put(sheetTail);
    d.flushSheet();
    d.zip.endEntry();
    if (!d.properties.empty()) {
        // The properties may come after the first cell, when the package's first two parts
        // are written already: they are replaced now, and the properties part goes last.
        d.zip.replaceLeadingEntries({{"[Content_Types].xml", detail::contentTypesXml(true)},
                                     {"_rels/.rels", detail::packageRelationshipsXml(true)}});
        d.part(detail::customPropertiesPart, detail::customPropertiesXml(d.properties));
    }
    d.zip.finish();
    d.finished = true;
}

} // namespace workbook
