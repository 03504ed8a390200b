#include "logContinuation.h"

#include "logParts.h"

#include "documentProperties.h"
#include "mcuDataLog.h"
#include "mcuLogFile.h"
#include "smDataLog.h"
#include "timeRecord.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <set>

namespace recovery {

// The journal this library reads back.
using journal::JournalParser;
using journal::Kind;
using journal::SmRow;

namespace {

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One kind's workbook writer over the journal's rows; row i of the log is index i.
struct PartWriter {
    const common::TimeMap* times = nullptr;
    std::string bootId;
    std::function<std::string(const std::string& stem, std::size_t first, std::size_t end)> place;
    std::function<std::string(std::size_t first, std::size_t end)> digest;
};

// Whether a file's time record says it holds exactly rows [first, end) of this log: the same
// rows, the same boot, its first row at the log's very time of it (a part's first row is kept
// exact in every map), its last near it, and, where the file records one, the digest of the
// rows themselves; so a twin log of the same length and minute is not taken for this one.
bool holdsRows(const std::string& path, const PartWriter& writer, std::size_t first,
               std::size_t end) {
    std::optional<common::TimeRecord> found;
    try {
        found = common::decodeTimeRecord(workbook::readDocumentProperties(path));
    } catch (const std::exception&) {
        return false; // not a workbook of ours, or damaged: not the part
    }
    const common::TimeRecord expected = common::timeRecordOf(
        *writer.times, writer.bootId, std::int64_t(first + 1), std::int64_t(end - first));
    if (!found || found->firstRow != expected.firstRow || found->rows != expected.rows ||
        found->bootId != expected.bootId || found->anchors.empty())
        return false;
    const auto near = [](const common::TimeAnchor& a, const common::TimeAnchor& b) {
        return a.row == b.row &&
               std::llabs(a.wallClock_ms - b.wallClock_ms) <= common::TimeMap::tolerance_ms &&
               std::llabs(a.boottime_ms - b.boottime_ms) <= common::TimeMap::tolerance_ms;
    };
    if (!found->rowDigest.empty() && found->rowDigest != writer.digest(first, end))
        return false;
    return found->anchors.front() == expected.anchors.front() &&
           near(found->anchors.back(), expected.anchors.back());
}

// A file under the names the placement gives `stem` (stem.xlsx, stem-2.xlsx, ...) that already
// holds rows [first, end): placed by a run that was killed before it could record it.
std::string placedBefore(const std::string& folder, const std::string& stem,
                         const PartWriter& writer, std::size_t first, std::size_t end) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < stem.size() + 5 || name.compare(0, stem.size(), stem) != 0 ||
                name.compare(name.size() - 5, 5, ".xlsx") != 0)
                continue;
            const std::string middle = name.substr(stem.size(), name.size() - 5 - stem.size());
            if (middle.empty() || (middle[0] == '-' && allDigits(middle.substr(1))))
                names.insert(name);
        }
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        if (holdsRows(path, writer, first, end))
            return path;
    }
    return {};
}

std::vector<std::size_t> partEnds(const Continuation& plan, std::size_t total,
                                  std::size_t rowsPerFile) {
    std::vector<std::size_t> ends;
    for (std::size_t first = plan.from; first < total; first = ends.back())
        ends.push_back(std::min(total, first + rowsPerFile));
    return ends;
}

} // namespace

namespace {

// The part number of `file` under the older naming, where every part followed the journal's stem:
// 1 for stem.xlsx, k for stem-partk.xlsx, also under the "-2", "-3", ... of a taken name.
int partUnderStem(const std::string& stem, const std::string& file) {
    if (file.size() < stem.size() + 5 || file.compare(0, stem.size(), stem) != 0 ||
        file.compare(file.size() - 5, 5, ".xlsx") != 0)
        return 0;
    std::string rest = file.substr(stem.size(), file.size() - 5 - stem.size());
    int part = 1;
    if (rest.rfind("-part", 0) == 0) {
        const std::size_t dash = rest.find('-', 1);
        const std::string number =
            rest.substr(5, dash == std::string::npos ? std::string::npos : dash - 5);
        if (!allDigits(number) || number.size() > 6 || number[0] == '0')
            return 0;
        part = std::atoi(number.c_str());
        rest = dash == std::string::npos ? std::string() : rest.substr(dash);
    }
    // What is left is the placement's "-2", "-3", ... of a taken name, or nothing.
    if (!rest.empty() && !(rest[0] == '-' && allDigits(rest.substr(1))))
        return 0;
    return part;
}

} // namespace

NamedPart partOfFile(const std::string& stem, const std::string& file) {
    const common::LogPart named = common::logPartOf(file);
    // The first file's stem is the journal's, or it with the placement's "-N".
    const std::string rest = named.logStem.compare(0, stem.size(), stem) == 0
                                 ? named.logStem.substr(stem.size())
                                 : std::string("?");
    if (rest.empty() || (rest[0] == '-' && allDigits(rest.substr(1))))
        return {named.logStem, named.part};
    const int older = partUnderStem(stem, file);
    return {older > 0 ? stem : std::string(), older};
}

std::size_t partRows(Kind kind, std::size_t rowsPerFile) {
    if (rowsPerFile > 0)
        return rowsPerFile;
    return kind == Kind::McuData ? mcu::McuDataLog::defaultRowsPerFile
                                 : sourcemeter::SmDataLog::defaultRowsPerFile;
}

std::vector<std::string> continueLog(const JournalParser::Contents& c, const Continuation& plan,
                                     const PartPlaced& placed) {
    const std::size_t rowsPerFile = partRows(c.kind, plan.rowsPerFile);
    const std::size_t total = c.kind == Kind::McuData ? c.mcuRows.size() : c.smRows.size();
    const std::vector<std::size_t> ends = partEnds(plan, total, rowsPerFile);
    if (ends.empty())
        return {};
    // Every part's first and last row keep their exact times in the map.
    std::set<std::size_t> pinned;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        pinned.insert((k == 0 ? plan.from : ends[k - 1]) + 1);
        pinned.insert(ends[k]);
    }
    PartWriter writer;
    writer.bootId = c.bootId;
    mcu::McuDataLog mcuLog;
    std::vector<sourcemeter::SmDataLog::Row> smRows;
    common::TimeMap smTimes;
    if (c.kind == Kind::McuData) {
        mcuLog.setBootId(c.bootId);
        for (std::size_t i = 0; i < c.mcuRows.size(); ++i) {
            mcuLog.append(c.mcuRows[i].words,
                          {c.mcuRows[i].wallClock_ms, c.mcuRows[i].boottime_ms});
            if (pinned.count(i + 1))
                mcuLog.pinLastTime();
        }
        writer.times = &mcuLog.times();
        writer.place = [&](const std::string& stem, std::size_t first, std::size_t end) {
            return mcu::writeMcuLogFile(stem, mcuLog, first, end);
        };
        writer.digest = [&](std::size_t first, std::size_t end) {
            return mcu::mcuRowDigest(mcuLog, first, end);
        };
    } else {
        smRows.reserve(c.smRows.size());
        for (const SmRow& r : c.smRows) {
            smRows.push_back({r.timeStamp_s, r.vcell_mV, r.icell_mA});
            smTimes.add(std::int64_t(smRows.size()), {r.wallClock_ms, r.boottime_ms});
            if (pinned.count(smRows.size()))
                smTimes.pinLast();
        }
        writer.times = &smTimes;
        writer.place = [&](const std::string& stem, std::size_t first, std::size_t end) {
            return sourcemeter::placeSmDataWorkbook(stem, smRows, smTimes, c.bootId, first, end);
        };
        writer.digest = [&](std::size_t first, std::size_t end) {
            return sourcemeter::smRowDigest(smRows, first, end);
        };
    }
    const std::string prefix = plan.folder.empty() ? std::string() : plan.folder + "/";
    std::vector<std::string> paths;
    std::size_t first = plan.from;
    int part = plan.nextPart;
    std::string firstStem = plan.firstStem.empty() ? plan.stem : plan.firstStem;
    for (const std::size_t end : ends) {
        const std::string stem = common::logPartStem(firstStem, part);
        std::string path = placedBefore(plan.folder, stem, writer, first, end);
        if (path.empty())
            path = writer.place(prefix + stem, first, end);
        if (part == 1)
            firstStem = common::logPartOf(path.substr(prefix.size())).logStem;
        placed(path, end);
        paths.push_back(path);
        first = end;
        ++part;
    }
    return paths;
}

} // namespace recovery
