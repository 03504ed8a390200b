#include "timeRecord.h"

#include "numberText.h"
#include "xlsxLimits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace common {

namespace {

const std::string prefix = "Varnholt.";
const std::string versionName = "Varnholt.TimeRecord";
const std::string bootIdName = "Varnholt.BootId";
const std::string firstRowName = "Varnholt.FirstRow";
const std::string rowsName = "Varnholt.Rows";
const std::string completeName = "Varnholt.Complete";
const std::string framePeriodName = "Varnholt.FramePeriod_ms";
const std::string mapName = "Varnholt.TimeMap.";
const std::string digestName = "Varnholt.RowDigest";
const std::string formatVersion = "1";

// The longest anchor ("row,wall,boot", each an int64 of at most 20 characters) and a space:
// at least 4 to a value, so even a full map's slice stays within the workbook's property count.
constexpr std::size_t longestAnchor = 3 * 20 + 2 + 1;
static_assert((TimeMap::defaultMaxAnchors + 2) /
                          (workbook::limits::maxPropertyCharacters / longestAnchor) +
                      8 <=
                  workbook::limits::maxDocumentProperties,
              "a full time map's slice needs more properties than a workbook may hold");

std::string integerText(std::int64_t v) {
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

[[noreturn]] void refuse(const std::string& what) {
    throw TimeRecordError("time record: " + what);
}

std::int64_t integerOf(std::string_view text, const std::string& what) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        refuse(what + " is not an integer: \"" + std::string(text) + "\"");
    return v;
}

TimeAnchor anchorOf(std::string_view text) {
    const std::size_t c1 = text.find(',');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : text.find(',', c1 + 1);
    if (c2 == std::string_view::npos || text.find(',', c2 + 1) != std::string_view::npos)
        refuse("anchor \"" + std::string(text) + "\" is not row,wall_ms,boot_ms");
    const std::string what = "anchor \"" + std::string(text) + "\"";
    return {integerOf(text.substr(0, c1), what), integerOf(text.substr(c1 + 1, c2 - c1 - 1), what),
            integerOf(text.substr(c2 + 1), what)};
}

// The n of "Varnholt.TimeMap.n" (1, 2, ... without leading zeros); 0 when it is not one.
std::size_t mapIndex(const std::string& name) {
    const std::string_view n = std::string_view(name).substr(mapName.size());
    std::size_t v = 0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    if (n.empty() || n[0] == '0' || ec != std::errc() || end != n.data() + n.size())
        return 0;
    return v;
}

void checkAnchors(const TimeRecord& r) {
    if (r.anchors.empty())
        refuse("no anchors");
    if (r.anchors.front().row != r.firstRow || r.anchors.back().row != r.firstRow + r.rows - 1)
        refuse("the anchors cover rows " + integerText(r.anchors.front().row) + ".." +
               integerText(r.anchors.back().row) + ", the file holds " + integerText(r.firstRow) +
               ".." + integerText(r.firstRow + r.rows - 1));
    bool anyBoot = false;
    std::int64_t lastBoot = -1;
    for (std::size_t i = 0; i < r.anchors.size(); ++i) {
        const TimeAnchor& a = r.anchors[i];
        if (i > 0 && a.row <= r.anchors[i - 1].row)
            refuse("anchor rows do not ascend at row " + integerText(a.row));
        if (a.boottime_ms < -1)
            refuse("boot time " + integerText(a.boottime_ms) + " at row " + integerText(a.row));
        if (a.boottime_ms >= 0) {
            // Anchors between a file's first and last row may hold interpolated times, each
            // within the map's tolerance of its row's own, so the boot clock may seem to go back
            // by up to twice that between two of them (a burst of rows after a late one).
            if (a.boottime_ms < lastBoot - bootSlack_ms)
                refuse("the boot clock goes back at row " + integerText(a.row));
            lastBoot = std::max(lastBoot, a.boottime_ms);
            anyBoot = true;
        }
    }
    if (!r.bootId.empty() && !anyBoot)
        refuse("a boot id without boot times");
}

} // namespace

TimeRecord timeRecordOf(const TimeMap& map, const std::string& bootId, std::int64_t firstRow,
                        std::int64_t rows) {
    TimeRecord r;
    r.firstRow = firstRow;
    r.rows = rows;
    r.anchors = map.slice(firstRow, firstRow + rows - 1);
    r.complete = map.completeThrough(firstRow + rows - 1);
    // A boot id names the boot of boot times; without any it says nothing.
    if (std::any_of(r.anchors.begin(), r.anchors.end(),
                    [](const TimeAnchor& a) { return a.boottime_ms >= 0; }))
        r.bootId = bootId;
    return r;
}

std::int64_t counterFrames(std::int16_t from, std::int16_t to) {
    return ((std::int64_t(to) - from) % 32768 + 32768) % 32768;
}

std::optional<double> framePeriod_ms(const TimeRecord& record, std::int64_t framesPassed) {
    if (record.anchors.empty() || framesPassed <= 0)
        return std::nullopt;
    const std::int64_t first = record.anchors.front().boottime_ms;
    const std::int64_t last = record.anchors.back().boottime_ms;
    if (first < 0 || last < first)
        return std::nullopt;
    return double(last - first) / double(framesPassed);
}

workbook::DocumentProperties encodeTimeRecord(const TimeRecord& r) {
    workbook::DocumentProperties p{{versionName, formatVersion}};
    if (!r.bootId.empty())
        p.push_back({bootIdName, r.bootId});
    p.push_back({firstRowName, integerText(r.firstRow)});
    p.push_back({rowsName, integerText(r.rows)});
    p.push_back({completeName, r.complete ? "1" : "0"});
    if (r.framePeriod_ms)
        p.push_back({framePeriodName, common::shortestText(*r.framePeriod_ms)});
    if (!r.rowDigest.empty())
        p.push_back({digestName, r.rowDigest});
    std::string value;
    std::size_t values = 0;
    const auto flush = [&] {
        p.push_back({mapName + std::to_string(++values), std::move(value)});
        value.clear();
    };
    for (const TimeAnchor& a : r.anchors) {
        const std::string text = integerText(a.row) + ',' + integerText(a.wallClock_ms) + ',' +
                                 integerText(a.boottime_ms);
        if (!value.empty() &&
            value.size() + 1 + text.size() > workbook::limits::maxPropertyCharacters)
            flush();
        value += (value.empty() ? "" : " ") + text;
    }
    if (!value.empty())
        flush();
    return p;
}

std::optional<TimeRecord> decodeTimeRecord(const workbook::DocumentProperties& properties) {
    std::map<std::string, std::string> ours;
    std::map<std::size_t, const std::string*> maps;
    for (const workbook::DocumentProperty& d : properties) {
        if (d.name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!ours.emplace(d.name, d.value).second)
            refuse(d.name + " is given twice");
    }
    const auto known = [&](const std::string& name) { return ours.count(name) != 0; };
    for (const auto& [name, value] : ours)
        if (name.compare(0, mapName.size(), mapName) == 0) {
            const std::size_t n = mapIndex(name);
            if (n == 0)
                refuse("unknown property " + name);
            maps[n] = &value;
        }
    if (!known(versionName)) {
        for (const std::string& name :
             {bootIdName, firstRowName, rowsName, completeName, framePeriodName, digestName})
            if (known(name))
                refuse(name + " without " + versionName);
        if (!maps.empty())
            refuse(mapName + "n without " + versionName);
        return std::nullopt;
    }
    if (ours[versionName] != formatVersion)
        refuse("unknown format " + versionName + " = \"" + ours[versionName] + "\"");
    for (const std::string& name : {firstRowName, rowsName, completeName})
        if (!known(name))
            refuse(name + " is missing");
    TimeRecord r;
    if (known(bootIdName)) {
        r.bootId = ours[bootIdName];
        if (r.bootId.empty())
            refuse(bootIdName + " is empty");
    }
    r.firstRow = integerOf(ours[firstRowName], firstRowName);
    r.rows = integerOf(ours[rowsName], rowsName);
    if (r.firstRow < 1 || r.rows < 1)
        refuse(firstRowName + " and " + rowsName + " must be at least 1");
    const std::string& complete = ours[completeName];
    if (complete != "0" && complete != "1")
        refuse(completeName + " is neither 0 nor 1: \"" + complete + "\"");
    r.complete = complete == "1";
    if (known(framePeriodName)) {
        const std::string& text = ours[framePeriodName];
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
            !std::isfinite(v) || v <= 0)
            refuse(framePeriodName + " is not a positive number: \"" + text + "\"");
        r.framePeriod_ms = v;
    }
    if (known(digestName)) {
        r.rowDigest = ours[digestName];
        if (r.rowDigest.size() != 16 ||
            r.rowDigest.find_first_not_of("0123456789abcdef") != std::string::npos)
            refuse(digestName + " is not 16 hex digits: \"" + r.rowDigest + "\"");
    }
    if (maps.empty())
        refuse(mapName + "1 is missing");
    if (maps.rbegin()->first != maps.size())
        refuse(mapName + "1.." + std::to_string(maps.rbegin()->first) + " has gaps");
    for (const auto& [n, value] : maps) {
        std::string_view rest = *value;
        for (;;) {
            const std::size_t space = rest.find(' ');
            const std::string_view one = rest.substr(0, space);
            if (one.empty())
                refuse(mapName + std::to_string(n) + ": anchors are separated by single spaces");
            r.anchors.push_back(anchorOf(one));
            if (space == std::string_view::npos)
                break;
            rest = rest.substr(space + 1);
        }
    }
    checkAnchors(r);
    return r;
}

void RowDigest::add(std::int64_t value) {
    const std::uint64_t bits = std::uint64_t(value);
    for (int byte = 0; byte < 8; ++byte) {
        hash_ ^= (bits >> (8 * byte)) & 0xffu;
        hash_ *= 1099511628211ull;
    }
}

void RowDigest::add(double value) {
    std::int64_t bits = 0;
    static_assert(sizeof bits == sizeof value, "a double of 8 bytes");
    std::memcpy(&bits, &value, sizeof bits);
    add(bits);
}

std::string RowDigest::text() const {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 0; i < 16; ++i)
        text[std::size_t(15 - i)] = digits[(hash_ >> (4 * i)) & 0xfu];
    return text;
}

} // namespace common
