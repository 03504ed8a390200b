#include "mcuLogFile.h"

#include "filestamp.h"
#include "workbookerror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace mcu {

namespace {

const char* const contentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

const char* const packageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

const char* const workbookXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Sheet" sheetId="1" r:id="rId1"/></sheets></workbook>)";

const char* const workbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// The minimal style sheet that spreadsheet programs expect: one font, the two required
// fills, one border, one cell format.
const char* const stylesXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// The worksheet, produced as libzip reads it: a fixed head, one row at a time, a fixed tail.
class SheetSource {
public:
    SheetSource(const McuDataLog& log, std::size_t first, std::size_t end,
                const AbandonCheck& abandon)
        : log_(log), first_(first), end_(end), next_(first), abandon_(abandon) {
        const auto& letters = McuDataLog::excelNumName();
        for (std::size_t c = 0; c < letters.size(); ++c)
            columns_[c] = letters[c];
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        return static_cast<SheetSource*>(self)->serve(data, length, cmd);
    }

private:
    zip_int64_t serve(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            next_ = first_;
            stage_ = Stage::Head;
            buffer_.clear();
            offset_ = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->mtime = std::time(nullptr);
            st->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t read(char* out, zip_uint64_t length) {
        zip_uint64_t done = 0;
        while (done < length) {
            if (offset_ == buffer_.size()) {
                buffer_.clear();
                offset_ = 0;
                if (abandon_ && abandon_()) {
                    zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
                    return -1;
                }
                if (!refill())
                    break;
            }
            const std::size_t n =
                std::min<std::size_t>(std::size_t(length - done), buffer_.size() - offset_);
            std::memcpy(out + done, buffer_.data() + offset_, n);
            offset_ += n;
            done += n;
        }
        return zip_int64_t(done);
    }

    void append(const char* text) { buffer_.append(text); }
    void appendInt(std::int64_t v) {
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buffer_.append(tmp, r.ptr);
    }
    // A scaled value is a double also when it is whole: 100.0 is written "100.0", so that
    // readers that take "100" for an integer (openpyxl) still see a double.
    void appendDouble(double v) {
        char tmp[32];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buffer_.append(tmp, r.ptr);
        if (std::find_if(tmp, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr)
            buffer_.append(".0");
    }
    void cellStart(std::size_t column, const char* rowText) {
        buffer_ += "<c r=\"";
        buffer_ += columns_[column];
        buffer_ += rowText;
    }

    // Adds the next piece; false when everything has been produced.
    bool refill() {
        constexpr std::size_t chunk = 256 * 1024;
        switch (stage_) {
        case Stage::Head: {
            append(
                R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                "\n"
                R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
            append(R"(<dimension ref="A1:)");
            buffer_ += columns_[frameWords];
            appendInt(std::int64_t(1 + end_ - first_));
            append(R"("/><sheetData><row r="1">)");
            for (int c = 1; c <= frameWords + 1; ++c) {
                cellStart(std::size_t(c - 1), "1");
                append(R"(" t="inlineStr"><is><t>)");
                buffer_ += logHeading(c);
                append("</t></is></c>");
            }
            append("</row>");
            stage_ = Stage::Rows;
            return true;
        }
        case Stage::Rows: {
            if (next_ == end_) {
                append("</sheetData></worksheet>");
                stage_ = Stage::Done;
                return true;
            }
            char rowText[16];
            while (next_ < end_ && buffer_.size() < chunk) {
                const FrameWords& words = log_.row(next_);
                const auto rr = std::to_chars(rowText, rowText + sizeof rowText - 1,
                                              std::int64_t(2 + next_ - first_));
                *rr.ptr = '\0';
                append("<row r=\"");
                append(rowText);
                append("\">");
                cellStart(0, rowText);
                append("\"><v>");
                appendInt(std::int64_t(next_));
                append("</v></c>");
                for (int k = 0; k < frameWords; ++k) {
                    cellStart(std::size_t(k + 1), rowText);
                    append("\"><v>");
                    if (isScaled(k))
                        appendDouble(words[std::size_t(k)] / 10.0);
                    else
                        appendInt(words[std::size_t(k)]);
                    append("</v></c>");
                }
                append("</row>");
                ++next_;
            }
            return true;
        }
        case Stage::Done:
            return false;
        }
        return false;
    }

    enum class Stage { Head, Rows, Done };
    const McuDataLog& log_;
    const std::size_t first_, end_;
    std::size_t next_;
    Stage stage_ = Stage::Head;
    std::string buffer_;
    std::size_t offset_ = 0;
    std::string columns_[frameWords + 1];
    const AbandonCheck& abandon_;
    zip_error_t error_{};
};

[[noreturn]] void fail(const std::string& what, zip_t* archive) {
    std::string why = what;
    if (archive) {
        why += ": ";
        why += zip_strerror(archive);
    }
    throw workbook::WorkbookError(why);
}

void addText(zip_t* archive, const char* name, const char* text) {
    zip_source_t* source = zip_source_buffer(archive, text, std::strlen(text), 0);
    if (!source)
        fail(std::string("cannot add ") + name, archive);
    if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        fail(std::string("cannot add ") + name, archive);
    }
}

// The folder part of a path, "." when it has none.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// A new empty file in `folder`, created with mode 0666 so that the umask gives it (and the
// file renamed from it) the permissions of an ordinary save; mkstemp would make it private.
std::string createTemporary(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/.McuData-" +
                                 std::to_string(seed() ^ (counter.fetch_add(1) * 2654435761u)) +
                                 ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    throw workbook::WorkbookError("Error creating output xlsx file in " + folder + ": " +
                                  std::strerror(error));
}

// Gives `temp` the name `target` unless that name exists; 0 or the errno. Some file systems
// (NFS, SMB shares) refuse RENAME_NOREPLACE with EINVAL: a hard link, which never replaces
// either, then does the same in two steps.
int placeWithoutReplacing(const std::string& temp, const std::string& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(temp.c_str(), target.c_str()) != 0)
        return errno;
    ::unlink(temp.c_str());
    return 0;
}

} // namespace

std::string writeMcuLogFile(const std::string& stem, const McuDataLog& log, std::size_t first,
                            std::size_t end, const AbandonCheck& abandon) {
    const std::string temp = createTemporary(folderOf(stem));

    struct Cleanup {
        std::string path;
        bool keep = false;
        ~Cleanup() {
            if (!keep)
                ::unlink(path.c_str());
        }
    } cleanup{temp};

    int error = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw workbook::WorkbookError("Error creating output xlsx file " + temp + ": " + why);
    }
    try {
        addText(archive, "[Content_Types].xml", contentTypes);
        addText(archive, "_rels/.rels", packageRels);
        addText(archive, "xl/workbook.xml", workbookXml);
        addText(archive, "xl/_rels/workbook.xml.rels", workbookRels);
        addText(archive, "xl/styles.xml", stylesXml);
        SheetSource sheet(log, first, end, abandon);
        zip_source_t* source = zip_source_function(archive, &SheetSource::callback, &sheet);
        if (!source)
            fail("cannot add the sheet", archive);
        const zip_int64_t index =
            zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail("cannot add the sheet", archive);
        }
        // The fastest deflate: the sheet is very repetitive and still shrinks about ten-fold.
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0)
            fail("cannot set the compression", archive);
        if (zip_close(archive) < 0)
            fail("Error writing output xlsx file " + temp, archive);
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    // On disk before it is named: after a power cut the name never leads to an empty file.
    const int written = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (written < 0 || ::fsync(written) != 0) {
        const int error = errno;
        if (written >= 0)
            ::close(written);
        throw workbook::WorkbookError("Error writing output xlsx file " + temp + ": " +
                                      std::strerror(error));
    }
    ::close(written);

    // Never replace a file: both ways of naming it fail if the name was taken meanwhile.
    for (;;) {
        const std::string target = filestamp::freeFileName(stem, ".xlsx");
        const int error = placeWithoutReplacing(temp, target);
        if (error == 0) {
            cleanup.keep = true;
            return target;
        }
        if (error != EEXIST)
            throw workbook::WorkbookError("cannot name the file " + target + ": " +
                                          std::strerror(error));
    }
}

} // namespace mcu
