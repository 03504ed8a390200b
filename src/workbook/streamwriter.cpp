#include "cellreference.h"
#include "clocalescope.h"
#include "textcheck.h"
#include "workbook.h"
#include "xlsxlimits.h"

#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace workbook {

namespace {

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// libxlsxwriter formats the document dates with gmtime(), whose result lives in a static
// buffer: two workbooks closing at once in different threads (the two logs at the end of a
// test) would race on it. Creating and closing workbooks therefore take turns.
std::mutex& libraryLock() {
    static std::mutex m;
    return m;
}

// A new, empty file beside target, created with O_EXCL so that no other file is clobbered and
// with mode 0666 so that the umask gives it the permissions an ordinary save would.
std::string createTemporaryBeside(const std::string& target, const std::string& what) {
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = target.substr(folder.size()).substr(0, 100);
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    int lastError = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned tag = seed() ^ (counter.fetch_add(1) * 2654435761u);
        const std::string name = folder + "." + base + "." + std::to_string(tag) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        lastError = errno;
        if (lastError != EEXIST)
            break;
    }
    throw WorkbookError(
        what + "cannot create a temporary file in its folder: " + systemMessage(lastError));
}

void flushToDisk(const std::string& file, const std::string& what) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw WorkbookError(what + "cannot flush the written file: " + systemMessage(error));
    }
    ::close(fd);
}

} // namespace

struct StreamWriter::Impl {
    std::string target;
    std::string temporary; // empty once renamed over target or removed
    std::string what;      // message prefix naming the target
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    int lastRow = 0; // position of the last cell written, for the order check
    int lastColumn = 0;

    ~Impl() {
        if (book) {
            const std::lock_guard<std::mutex> lock(libraryLock());
            // Only workbook_close() closes the constant-memory mode's row file; freeing an
            // unfinished workbook would leak its descriptor.
            if (sheet && sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
            lxw_workbook_free(book);
        }
        removeTemporary();
    }
    void removeTemporary() {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        temporary.clear();
    }

    lxw_worksheet* checkedSheet() const {
        if (!sheet)
            throw WorkbookError(what + "the writer is already finished");
        return sheet;
    }

    // Validates the position and records it; cells must come in (row, column) order because
    // constant_memory mode flushes each row as soon as a later one starts.
    void advance(int row, int column) {
        checkedSheet();
        if (row < 1 || row > limits::maxRows || column < 1 || column > limits::maxColumns)
            throw WorkbookError(what + "cell row " + std::to_string(row) + ", column " +
                                std::to_string(column) + " is outside the sheet");
        if (row < lastRow || (row == lastRow && column <= lastColumn))
            throw WorkbookError(what + "cell " + columnName(column) + std::to_string(row) +
                                " comes after " + columnName(lastColumn) + std::to_string(lastRow) +
                                "; cells must be written in order");
        lastRow = row;
        lastColumn = column;
    }

    void check(lxw_error error, int row, int column) const {
        if (error != LXW_NO_ERROR)
            throw WorkbookError(what + "cannot write cell " + columnName(column) +
                                std::to_string(row) + ": " + lxw_strerror(error));
    }
};

StreamWriter::StreamWriter(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->target = path;
    impl_->what = "Cannot write workbook '" + path + "': ";
    if (!detail::CLocaleScope::available())
        throw WorkbookError(impl_->what + "cannot create the \"C\" locale");
    impl_->temporary = createTemporaryBeside(path, impl_->what);

    detail::CLocaleScope cLocale;
    const std::lock_guard<std::mutex> lock(libraryLock());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    impl_->book = workbook_new_opt(impl_->temporary.c_str(), &options);
    if (!impl_->book)
        throw WorkbookError(impl_->what + "libxlsxwriter cannot create a workbook");
    impl_->sheet = workbook_add_worksheet(impl_->book, "Sheet");
    if (!impl_->sheet)
        throw WorkbookError(impl_->what + "libxlsxwriter cannot add the worksheet");
}

StreamWriter::~StreamWriter() = default;

void StreamWriter::write(int row, int column, const CellValue& value) {
    switch (value.kind()) {
    case CellValue::Kind::Empty:
        impl_->advance(row, column);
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
    impl_->advance(row, column);
    if (!detail::isCellText(text))
        throw WorkbookError(impl_->what + "cell " + columnName(column) + std::to_string(row) +
                            " holds text that is not valid UTF-8");
    const std::string spelled = detail::escapeLookalikes(text);
    detail::CLocaleScope cLocale;
    impl_->check(worksheet_write_string(impl_->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                        spelled.c_str(), nullptr),
                 row, column);
}

void StreamWriter::writeInteger(int row, int column, std::int64_t v) {
    // xlsx stores every number as a double; integers beyond 2^53 lose their last digits.
    writeDouble(row, column, double(v));
}

void StreamWriter::writeDouble(int row, int column, double v) {
    impl_->advance(row, column);
    // libxlsxwriter would write NAN or INF, which other readers refuse: leave the cell blank.
    if (!std::isfinite(v))
        return;
    // %.16G rounds the doubles above this one up to 1.797693134862316E+308, past the largest
    // double, which no reader takes: they are written as this, the nearest that can be read.
    constexpr double largestIn16Digits = 1.797693134862315e308;
    if (std::fabs(v) > largestIn16Digits)
        v = std::copysign(largestIn16Digits, v);
    detail::CLocaleScope cLocale;
    impl_->check(
        worksheet_write_number(impl_->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), v, nullptr),
        row, column);
}

void StreamWriter::finish() {
    Impl& d = *impl_;
    d.checkedSheet();
    lxw_error closed;
    {
        detail::CLocaleScope cLocale;
        const std::lock_guard<std::mutex> lock(libraryLock());
        closed = workbook_close(d.book); // frees the workbook whatever the outcome
    }
    d.book = nullptr;
    d.sheet = nullptr;
    if (closed != LXW_NO_ERROR) {
        d.removeTemporary();
        throw WorkbookError(d.what + lxw_strerror(closed));
    }
    try {
        flushToDisk(d.temporary, d.what);
    } catch (...) {
        d.removeTemporary();
        throw;
    }
    if (::rename(d.temporary.c_str(), d.target.c_str()) != 0) {
        const int error = errno;
        d.removeTemporary();
        throw WorkbookError(d.what +
                            "cannot replace it with the written file: " + systemMessage(error));
    }
    d.temporary.clear();
}

} // namespace workbook
