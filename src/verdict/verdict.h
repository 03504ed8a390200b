#pragma once
// The verdict of a bench run: the accuracy report's figures (report::analyze) held to limits
// the operator gives, for a runner's exit status and its CI reports. Pure C++ (no Qt), every
// function reentrant.
//
// Guarantees: a figure is judged only from a reported cycle (one that passed the quality
// gate); a record with no reported cycle is NotJudged, with the reason in words, never Held.
// A limit meets a figure that cannot be measured (NaN) as failed, not as held.
#include "gaugeReport.h"

#include <optional>
#include <string>
#include <vector>

namespace verdict {

enum class LimitKind {
    MaxError,         // the figure's largest |error| from full to empty, in pp
    MaxErrorAtEmpty,  // |the figure at empty - 0|, in pp
    MaxCapacityError, // |the MCU's full capacity - the measured capacity| / measured, in %
};

struct Limit {
    LimitKind kind;
    std::optional<report::SocFigure> figure; // none: every figure
    double limit;                            // pp, or % for MaxCapacityError
};

// "NomSOC=3.5": a figure name as report::socFigureName gives it without "(%)", or "all",
// any case, '=', and a decimal limit above 0. Throws std::invalid_argument whose what() is
// a plain reason ("the limit must be above 0, not -1").
Limit parseLimit(LimitKind kind, const std::string& text);

// One limit held to one figure of one cycle, or one informational figure.
struct Check {
    // "cycle 1 NomSOC max error limit" (a figure: "cycle 1 NomSOC max error"): the same from
    // run to run, for CI history
    std::string name;
    std::string figure; // "NomSOC", "CusSOC", "SmoothSOC"
    double measured;
    double limit;        // NaN for an informational figure
    std::string unit;    // "pp", "%", "mAh"
    bool held;           // informational figures: true
    std::string message; // "NomSOC max error 4.20 pp > limit 3 pp"
    int cycle;           // Cycle::number
};

enum class Outcome { Held, Failed, NotJudged };
// The runner's exit status of an outcome: 0 held, 1 failed, 3 not judged.
int exitStatus(Outcome outcome);
const char* outcomeName(Outcome outcome); // "held", "failed", "not judged"

struct Verdict {
    Outcome outcome = Outcome::NotJudged;
    std::vector<Check> checks;  // one per limit, figure and reported cycle
    std::vector<Check> figures; // every figure of every reported cycle, informational
    std::string notJudgedReason;
    // Outputs asked for that could not be written, each in words with its cause ("the Battery
    // Data Format file out/run.bdf.csv: No space left on device"). Any makes the run's exit
    // status 3, whatever the outcome: a CI job must not pass on results it cannot keep.
    std::vector<std::string> outputFailures;
};

// The runner's exit status of a verdict: its outcome's, or 3 when an output failed.
int exitStatus(const Verdict& verdict);

// Holds every reported cycle of result to every limit. Held when every check holds (also when
// no limit is given: then only the figures are shown), Failed when one does not; NotJudged
// when the result has no reported cycle.
Verdict judge(const report::Result& result, const std::vector<Limit>& limits);

// A run that could not be judged (a refused report, a test that did not finish). partial:
// what the report found before its refusal (report::RefusedError::partial()), or null; the
// figures of any reported cycle in it are kept.
Verdict notJudged(std::string reason, const report::Result* partial);

} // namespace verdict
