#include "cpuCount.h"
#include "parallelSheet.h"
#include "relationships.h"
#include "sharedStrings.h"
#include "sheetBuilder.h"
#include "sheetParser.h"
#include "sheetReading.h"
#include "workbook.h"
#include "xlsxLimits.h"
#include "xmlParser.h"
#include "zipPackage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace workbook {

namespace {

using detail::findByType;
using detail::Relationship;

// The <sheet name= r:id=> entries of the workbook part.
class SheetListHandler : public detail::XmlHandler {
public:
    struct Entry {
        std::string name;
        std::string relationshipId;
    };
    std::vector<Entry> sheets;

    void startElement(const char* name, const char** attributes) override {
        ++depth_;
        if (depth_ == 2)
            inSheets_ = std::strcmp(name, "sheets") == 0;
        else if (depth_ == 3 && inSheets_ && std::strcmp(name, "sheet") == 0) {
            const char* sheetName = detail::attribute(attributes, "name");
            const char* id = detail::attribute(attributes, "id");
            if (sheetName && id)
                sheets.push_back({sheetName, id});
        }
    }
    void endElement(const char*) override {
        if (depth_ == 2)
            inSheets_ = false;
        --depth_;
    }
    void characters(const char*, int) override {}

private:
    int depth_ = 0;
    bool inSheets_ = false;
};

const Relationship* findById(const std::vector<Relationship>& list, const std::string& id) {
    for (const Relationship& r : list)
        if (r.id == id)
            return &r;
    return nullptr;
}

std::vector<int> keptColumns(const std::vector<int>& requested) {
    std::vector<int> columns;
    if (requested.empty()) {
        for (int c = 1; c <= limits::defaultColumns; ++c)
            columns.push_back(c);
        return columns;
    }
    for (int c : requested)
        if (c < 1 || c > limits::maxColumns)
            throw WorkbookError("column " + std::to_string(c) + " is outside 1.." +
                                std::to_string(limits::maxColumns));
    columns = requested;
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

// Sheets below this size parse fast enough on one thread.
constexpr std::uint64_t parallelFromBytes = 8 * limits::mebibyte;

// Parses the sheet part into builder; true when the parallel parse did it.
bool parseSheet(const detail::ZipPackage& package, const std::string& part,
                const detail::SharedStrings& shared, SheetBuilder* builder,
                detail::SheetParsing how) {
    detail::ParallelOptions options;
    bool parallel = false;
    if (how == detail::SheetParsing::Parallel) {
        // Tiny segments, so that even small test sheets are cut many times.
        parallel = true;
        options.workers = 3;
        options.segmentBytes = 256;
    } else if (how == detail::SheetParsing::Automatic) {
        parallel = package.declaredSize(part) >= parallelFromBytes;
        // The calling thread inflates; the workers scan. With one CPU the one worker still
        // takes the scanning off the inflating thread's path. A worker scans about as fast as
        // the calling thread inflates, so past four of them inflating is the limit.
        const unsigned cores = platform::usableCpuCount();
        options.workers = std::clamp(cores - 1, 1u, 4u);
    }
    if (parallel && detail::parseSheetInParallel(package, part, shared, builder, options))
        return true;
    detail::SheetParser parser(shared, builder);
    package.parse(part, limits::maxSheetBytes, parser);
    return false;
}

SheetData read(const std::string& path, const std::string& sheetName,
               const std::vector<int>& requested, detail::SheetParsing how, bool* parallelUsed) {
    std::vector<int> columns = keptColumns(requested);
    const detail::ZipPackage package(path);

    const std::vector<Relationship> packageRelationships = detail::readRelationships(package, "");
    const Relationship* document = findByType(packageRelationships, "officeDocument");
    if (!document)
        throw WorkbookError("not a workbook: the package names no main document");
    const std::string workbookPart = document->target;

    SheetListHandler sheetList;
    package.parse(workbookPart, limits::maxSmallPartBytes, sheetList);
    const auto entry = std::find_if(sheetList.sheets.begin(), sheetList.sheets.end(),
                                    [&](const auto& e) { return e.name == sheetName; });
    if (entry == sheetList.sheets.end())
        throw WorkbookError("no worksheet named '" + sheetName + "'");

    const std::vector<Relationship> bookRelationships =
        detail::readRelationships(package, workbookPart);
    const Relationship* sheet = findById(bookRelationships, entry->relationshipId);
    if (!sheet || sheet->external)
        throw WorkbookError("the workbook does not say where sheet '" + sheetName + "' is");
    if (!detail::hasType(*sheet, "worksheet"))
        throw WorkbookError("'" + sheetName + "' is not a worksheet");

    detail::SharedStrings shared;
    if (const Relationship* strings = findByType(bookRelationships, "sharedStrings"))
        shared = detail::readSharedStrings(package, strings->target);

    SheetBuilder builder(std::move(columns), std::move(shared.text));
    // The builder holds the shared text now; the parsers need only the offsets.
    const bool parallel = parseSheet(package, sheet->target, shared, &builder, how);
    if (parallelUsed)
        *parallelUsed = parallel;
    return builder.finish();
}

} // namespace

SheetData detail::readSheet(const std::string& path, const std::string& sheetName,
                            const std::vector<int>& columns, SheetParsing how, bool* parallelUsed) {
    try {
        return read(path, sheetName, columns, how, parallelUsed);
    } catch (const WorkbookError& e) {
        throw WorkbookError("Cannot read workbook '" + path + "': " + e.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError("Cannot read workbook '" + path + "': out of memory");
    } catch (const std::system_error& e) {
        // std::thread could not start a worker.
        throw WorkbookError("Cannot read workbook '" + path + "': " + e.what());
    }
}

SheetData readSheet(const std::string& path, const std::string& sheetName,
                    const std::vector<int>& columns) {
    return detail::readSheet(path, sheetName, columns, detail::SheetParsing::Automatic);
}

} // namespace workbook
