#include "verdict.h"

#include "capacityError.h"
#include "letterCase.h"
#include "numberText.h"
#include "textFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace verdict {

namespace {

// "NomSOC" for "NomSOC(%)".
std::string shortName(report::SocFigure figure) {
    std::string name = report::socFigureName(figure);
    const std::size_t paren = name.find('(');
    return paren == std::string::npos ? name : name.substr(0, paren);
}


// A measured figure with two decimals; where that would hide why it failed (3.001 against
// 3), every digit.
std::string measuredText(double measured, double limit, bool held) {
    const std::string two = report::fixed(measured, 2);
    double shown = 0;
    std::from_chars(two.data(), two.data() + two.size(), shown);
    if (!held && std::isfinite(measured) && shown <= limit)
        return common::shortestText(measured);
    return two;
}

const char* kindText(LimitKind kind) {
    switch (kind) {
    case LimitKind::MaxError:
        return "max error";
    case LimitKind::MaxErrorAtEmpty:
        return "error at empty";
    case LimitKind::MaxCapacityError:
        return "full capacity error";
    }
    return "";
}

double measure(LimitKind kind, const report::Cycle& cycle, const report::FigureResult& f) {
    switch (kind) {
    case LimitKind::MaxError:
        return f.maxAbsError_pp;
    case LimitKind::MaxErrorAtEmpty:
        return std::fabs(f.errorAtEmpty_pp);
    case LimitKind::MaxCapacityError:
        // No capacity passed: the error is NaN, which fails the limit.
        return std::fabs(report::fullCapacityError_pct(f.mcuFullCapacity_mAh, cycle.measuredCapacity_mAh));
    }
    return std::nan("");
}

std::string cycleName(int cycle, const std::string& figure, const std::string& what) {
    return "cycle " + std::to_string(cycle) + " " + figure + " " + what;
}

void addFigures(const report::Cycle& cycle, std::vector<Check>& out) {
    for (const report::FigureResult& f : cycle.figures) {
        const std::string figure = shortName(f.figure);
        const auto info = [&](const std::string& what, double value, const std::string& unit,
                              std::string text) {
            out.push_back({cycleName(cycle.number, figure, what), figure, value, std::nan(""), unit,
                           true, std::move(text), cycle.number});
        };
        const auto pp = [&](const std::string& what, double value) {
            info(what, value, "pp",
                 figure + " " + what + " " + report::signedFixed(value, 2) + " pp");
        };
        info("max error", f.maxAbsError_pp, "pp",
             figure + " max error " + report::fixed(f.maxAbsError_pp, 2) + " pp at " +
                 report::clockText(f.maxAbsErrorAt_s));
        info("rms error", f.rmsError_pp, "pp",
             figure + " rms error " + report::fixed(f.rmsError_pp, 2) + " pp");
        pp("mean error", f.meanError_pp);
        pp("error at full", f.errorAtFull_pp);
        pp("error at empty", f.errorAtEmpty_pp);
        info("full capacity", f.mcuFullCapacity_mAh, "mAh",
             figure + " full capacity " + report::fixed(f.mcuFullCapacity_mAh, 0) +
                 " mAh, measured " + report::fixed(cycle.measuredCapacity_mAh, 0) + " mAh");
    }
}

} // namespace

Limit parseLimit(LimitKind kind, const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos)
        throw std::invalid_argument("expected FIGURE=LIMIT (for example NomSOC=3.5), not \"" +
                                    text + "\"");
    const std::string name = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    Limit limit{kind, std::nullopt, 0};
    if (!common::sameLetters(name, "all")) {
        bool found = false;
        for (int f = 0; f < report::socFigureCount && !found; ++f)
            if (common::sameLetters(name, shortName(report::SocFigure(f)))) {
                limit.figure = report::SocFigure(f);
                found = true;
            }
        if (!found)
            throw std::invalid_argument("unknown figure \"" + name +
                                        "\" (NomSOC, CusSOC, SmoothSOC or all)");
    }
    double v = 0;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, v, std::chars_format::general);
    if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(v))
        throw std::invalid_argument("the limit \"" + value + "\" is not a number");
    if (!(v > 0))
        throw std::invalid_argument("the limit must be above 0, not " + value);
    limit.limit = v;
    return limit;
}

int exitStatus(Outcome outcome) {
    switch (outcome) {
    case Outcome::Held:
        return 0;
    case Outcome::Failed:
        return 1;
    case Outcome::NotJudged:
        return 3;
    }
    return 3;
}

int exitStatus(const Verdict& verdict) {
    return verdict.outputFailures.empty() ? exitStatus(verdict.outcome) : exitStatus(Outcome::NotJudged);
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Held:
        return "held";
    case Outcome::Failed:
        return "failed";
    case Outcome::NotJudged:
        return "not judged";
    }
    return "";
}

Verdict judge(const report::Result& result, const std::vector<Limit>& limits) {
    const std::vector<const report::Cycle*> reported = result.reported();
    if (reported.empty())
        return notJudged("no discharge from full to empty passed the quality gate", &result);
    Verdict v;
    v.outcome = Outcome::Held;
    for (const Limit& limit : limits) {
        const std::string unit = limit.kind == LimitKind::MaxCapacityError ? "%" : "pp";
        for (const report::Cycle* cycle : reported)
            for (const report::FigureResult& f : cycle->figures) {
                if (limit.figure && *limit.figure != f.figure)
                    continue;
                const std::string figure = shortName(f.figure);
                const double measured = measure(limit.kind, *cycle, f);
                const bool held = measured <= limit.limit; // NaN: not held
                const std::string message = figure + " " + kindText(limit.kind) + " " +
                                            measuredText(measured, limit.limit, held) + " " + unit +
                                            (held ? " <= " : " > ") + "limit " +
                                            common::shortestText(limit.limit) + " " + unit;
                v.checks.push_back(
                    {cycleName(cycle->number, figure, std::string(kindText(limit.kind)) + " limit"),
                     figure, measured, limit.limit, unit, held, message, cycle->number});
                if (!held)
                    v.outcome = Outcome::Failed;
            }
    }
    for (const report::Cycle* cycle : reported)
        addFigures(*cycle, v.figures);
    return v;
}

Verdict notJudged(std::string reason, const report::Result* partial) {
    Verdict v;
    v.outcome = Outcome::NotJudged;
    v.notJudgedReason =
        reason.empty() ? std::string("the run could not be judged") : std::move(reason);
    if (partial)
        for (const report::Cycle* cycle : partial->reported())
            addFigures(*cycle, v.figures);
    return v;
}

} // namespace verdict
