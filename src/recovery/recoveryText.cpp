// The texts of recovery reports (journalRecovery.h), as the tabs' status displays show them.
#include "journalRecovery.h"

namespace recovery {

// The journal this library reads back.
using journal::Damage;
using journal::Kind;
using journal::testDidNotEndText;

namespace {

// Stretches named one by one; any more are counted.
constexpr std::size_t namedStretches = 3;

// 2003 -> "2,003".
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return n < 0 ? "-" + digits : digits;
}

std::string stretchText(const Damage::Stretch& s) {
    return s.first == s.last ? std::to_string(s.first)
                             : std::to_string(s.first) + " to " + std::to_string(s.last);
}

// "lines 1001 to 1003 damaged, 2,000 of about 2,003 rows recovered": the rows the damage took are
// estimated from its bytes (Damage::rowsLost). Version 1 is read up to its first bad line only.
std::string damageText(const RecoveryReport& r) {
    const std::vector<Damage::Stretch>& all = r.damage.stretches;
    if (r.version < 2) {
        const Damage::Stretch& rest = all.front();
        return (rest.first == rest.last ? "line " : "lines ") + stretchText(rest) +
               " not read (damaged at line " + std::to_string(rest.first) +
               ", a version 1 journal has no checksums to read on), " + grouped(r.rowsRead) +
               " rows recovered";
    }
    std::string lines;
    for (std::size_t i = 0; i < all.size() && i < namedStretches; ++i)
        lines += (i == 0 ? "" : ", ") + stretchText(all[i]);
    if (all.size() > namedStretches)
        lines += " and " + std::to_string(all.size() - namedStretches) + " more stretches";
    const bool one = all.size() == 1 && all[0].first == all[0].last;
    return (one ? "line " : "lines ") + lines + " damaged, " + grouped(r.rowsRead) + " of about " +
           grouped(r.rowsRead + r.damage.rowsLost(r.rowsRead)) + " rows recovered";
}

std::string fileList(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& f : files)
        list += (list.empty() ? "" : ", ") + f;
    return list;
}

} // namespace

std::string RecoveryReport::text() const {
    const std::string text = ownText();
    return text.empty() || elsewhere.empty() ? text : text + " (in " + elsewhere + ")";
}

std::string RecoveryReport::ownText() const {
    const bool damaged = damage.any();
    switch (outcome) {
    case Outcome::Settled:
        if (!damaged)
            return {};
        break;
    case Outcome::Unreadable:
        return "Journal " + journalFile + " could not be read: " + cause;
    case Outcome::Unwritable:
        // Parts placed before the failure are named: their rows are safe, only the rest waits.
        if (!workbooks.empty())
            return "Recovered " + fileList(workbooks) + " from " + journalFile +
                   "; the rest could not be recovered: " + cause;
        return "Journal " + journalFile + " could not be recovered: " + cause;
    case Outcome::NotOwn:
        return "Journal " + journalFile + " not recovered: " + cause;
    case Outcome::Recovered:
        break;
    }
    std::string text;
    if (!damaged)
        text = "Recovered " + (workbooks.empty() ? journalFile : fileList(workbooks)) + ": " +
               std::to_string(rows) + " rows";
    else
        text = (workbooks.empty() ? "Journal " + journalFile
                                  : "Recovered " + fileList(workbooks) + " from " + journalFile) +
               ": " + damageText(*this) + "; the journal is kept as " + keptAs;
    if (kind == Kind::SmData && !testEnded)
        text += std::string("; ") + testDidNotEndText;
    return text;
}

std::string combinedText(const std::vector<RecoveryReport>& reports) {
    std::string text;
    for (const RecoveryReport& r : reports) {
        const std::string one = r.text();
        if (!one.empty())
            text += (text.empty() ? "" : " | ") + one;
    }
    return text;
}

} // namespace recovery
