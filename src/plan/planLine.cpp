#include "planLine.h"

#include "numberText.h"

#include <cctype>
#include <cmath>

using sourcemeter::PlanStep;

namespace plan {

namespace {

// A step's words: literal tokens, and "#N" for a number that becomes argument N. The words are
// those of sourcemeter::describe; a kind with an optional tail has two forms.
struct Form {
    PlanStep::Kind kind;
    const char* words;
};
const Form forms[] = {
    {PlanStep::Kind::Charge,
     "constant voltage #0 mV , current limit #1 mA , until the current is below #2 mA"},
    {PlanStep::Kind::Rest, "rest #0 s , output off"},
    {PlanStep::Kind::Rest, "rest #0 s"},
    {PlanStep::Kind::ConstantCurrent, "constant current #0 mA until below #1 mV or above #2 mV"},
    {PlanStep::Kind::ConstantCurrent,
     "constant current #0 mA until below #1 mV or above #2 mV or after #3 s"},
    {PlanStep::Kind::ChangeCurrent, "current staircase #0 mA to #1 mA in steps of #4 mA , #5 s "
                                    "each , until below #2 mV or above #3 mV"},
    {PlanStep::Kind::Pulse,
     "pulse train #0 mA above #2 mV , else #1 mA , on #5 s , off #6 s , until at most #3 "
     "mV or at least #4 mV"},
};
// The words that name each kind: the start of its forms.
const char* const kindNames[] = {"constant voltage", "rest", "constant current",
                                 "current staircase", "pulse train"};

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            out.push_back(std::move(word));
        word.clear();
    };
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else if (c == ',') {
            flush();
            out.push_back(",");
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

bool isUnit(const std::string& word) {
    return word == "mV" || word == "mA" || word == "s";
}

// The line's tokens: its words, a number written against its unit ("4200mV") taken apart.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    for (std::string& word : splitWords(text)) {
        std::size_t cut = word.size();
        while (cut > 0 && std::isalpha(static_cast<unsigned char>(word[cut - 1])))
            --cut;
        double value = 0;
        if (cut > 0 && cut < word.size() && isUnit(word.substr(cut)) &&
            common::parseDecimal(word.substr(0, cut), &value)) {
            out.push_back(word.substr(0, cut));
            out.push_back(word.substr(cut));
        } else {
            out.push_back(std::move(word));
        }
    }
    return out;
}

bool sameWord(const std::string& literal, const std::string& token) {
    // Units keep their case: "MV" is not "mV".
    if (isUnit(literal))
        return literal == token;
    if (literal.size() != token.size())
        return false;
    for (std::size_t i = 0; i < literal.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(token[i])) != literal[i])
            return false;
    return true;
}

std::string quoted(const std::string& word) {
    return "\"" + word + "\"";
}

struct Match {
    std::optional<PlanStep> step;
    std::size_t reached = 0; // tokens matched before the failure
    std::string reason;
};

Match matchForm(const Form& form, const std::vector<std::string>& line) {
    const std::vector<std::string> words = splitWords(form.words);
    PlanStep step{form.kind, std::vector<double>(sourcemeter::argumentCount(form.kind), -1.0)};
    Match m;
    for (std::size_t k = 0; k < words.size(); ++k, m.reached = k) {
        const std::string& want = words[k];
        if (k >= line.size()) {
            m.reason = "the line ends where " +
                       (want[0] == '#' ? std::string("a number") : quoted(want)) + " should follow";
            return m;
        }
        if (want[0] == '#') {
            double value = 0;
            if (!common::parseDecimal(line[k], &value)) {
                m.reason = "expected a number, found " + quoted(line[k]);
                return m;
            }
            step.args[std::size_t(want[1] - '0')] = value;
        } else if (!sameWord(want, line[k])) {
            m.reason = "expected " + quoted(want) + ", found " + quoted(line[k]);
            return m;
        }
    }
    if (line.size() > words.size()) {
        m.reason = "unexpected " + quoted(line[words.size()]) + " after the step";
        return m;
    }
    m.step = std::move(step);
    return m;
}

std::string range(double low, double high, const char* unit) {
    return sourcemeter::numberWords(low) + ".." + sourcemeter::numberWords(high) + " " + unit;
}

// Collects the reasons of one step.
class Checker {
public:
    explicit Checker(const SafeWindow& w) : w_(w) {}

    void voltage(const char* what, double mV) {
        if (!(mV >= w_.minVoltage_mV && mV <= w_.maxVoltage_mV))
            add(std::string(what) + " " + sourcemeter::numberWords(mV) +
                " mV is outside the safe window " +
                range(w_.minVoltage_mV, w_.maxVoltage_mV, "mV"));
    }
    void current(const char* what, double mA) {
        if (!(std::fabs(mA) <= w_.maxCurrent_mA))
            add(std::string(what) + " " + sourcemeter::numberWords(mA) +
                " mA is beyond the safe limit of " + sourcemeter::numberWords(w_.maxCurrent_mA) +
                " mA");
    }
    void time(const char* what, double s) {
        if (!(s >= w_.minTime_s && s <= w_.maxTime_s))
            add(std::string(what) + " " + sourcemeter::numberWords(s) +
                " s is outside the safe window " + range(w_.minTime_s, w_.maxTime_s, "s"));
        else if (s != std::floor(s))
            // Steps sample once a second: a fraction would silently round up to the next sample.
            add(std::string(what) + " " + sourcemeter::numberWords(s) +
                " s is not a whole number of seconds");
    }
    void thresholds(double low_mV, double high_mV) {
        voltage("the low threshold", low_mV);
        voltage("the high threshold", high_mV);
        if (!(low_mV < high_mV))
            add("the low threshold " + sourcemeter::numberWords(low_mV) +
                " mV is not below the high threshold " + sourcemeter::numberWords(high_mV) + " mV");
    }
    void add(std::string reason) { reasons_.push_back(std::move(reason)); }
    std::vector<std::string> take() { return std::move(reasons_); }

private:
    const SafeWindow& w_;
    std::vector<std::string> reasons_;
};

} // namespace

std::vector<std::string> checkStep(const PlanStep& step, const SafeWindow& window) {
    Checker c(window);
    const std::vector<double>& a = step.args;
    if (a.size() != sourcemeter::argumentCount(step.kind)) {
        c.add("wrong number of arguments");
        return c.take();
    }
    switch (step.kind) {
    case PlanStep::Kind::Charge:
        c.voltage("the charge voltage", a[0]);
        c.current("the current limit", a[1]);
        if (!(a[1] > 0))
            c.add("the current limit " + sourcemeter::numberWords(a[1]) + " mA is not above 0 mA");
        // The charge ends when the current tapers below the end current: it must lie in (0, limit).
        if (!(a[2] > 0 && a[2] < a[1]))
            c.add("the end current " + sourcemeter::numberWords(a[2]) +
                  " mA is not between 0 mA and the limit");
        break;
    case PlanStep::Kind::Rest:
        c.time("the rest time", a[0]);
        break;
    case PlanStep::Kind::ConstantCurrent:
        c.current("the current", a[0]);
        c.thresholds(a[1], a[2]);
        if (a[3] != -1)
            c.time("the time limit", a[3]);
        else if (a[0] == 0)
            c.add("a current of 0 mA without a time limit never ends");
        break;
    case PlanStep::Kind::ChangeCurrent: {
        c.current("the start current", a[0]);
        c.current("the end current", a[1]);
        c.thresholds(a[2], a[3]);
        c.time("the time per step", a[5]);
        const double span = std::fabs(a[1] - a[0]);
        if (!(a[4] > 0)) {
            c.add("the current step " + sourcemeter::numberWords(a[4]) + " mA is not above 0 mA");
        } else if (span == 0) {
            c.add("the staircase starts where it ends");
        } else {
            const double levels = span / a[4];
            if (levels < 1 || std::fabs(levels - std::round(levels)) > 1e-9 * levels)
                c.add("the current step " + sourcemeter::numberWords(a[4]) +
                      " mA does not divide the " + sourcemeter::numberWords(span) +
                      " mA from start to end into whole steps");
        }
        break;
    }
    case PlanStep::Kind::Pulse:
        c.current("the current above the switch voltage", a[0]);
        c.current("the current below it", a[1]);
        c.voltage("the switch voltage", a[2]);
        c.thresholds(a[3], a[4]);
        c.time("the time on", a[5]);
        c.time("the time off", a[6]);
        if (a[0] == 0 && a[1] == 0)
            c.add("a pulse train of 0 mA never ends");
        break;
    }
    return c.take();
}

StepLine parseStepLine(const std::string& text, const SafeWindow& window) {
    const std::vector<std::string> line = tokens(text);
    StepLine out;
    Match best;
    PlanStep::Kind bestKind = PlanStep::Kind::Charge;
    bool named = false;
    for (const Form& form : forms) {
        const std::vector<std::string> name = splitWords(kindNames[int(form.kind)]);
        bool thisKind = line.size() >= name.size();
        for (std::size_t k = 0; thisKind && k < name.size(); ++k)
            thisKind = sameWord(name[k], line[k]);
        if (!thisKind)
            continue;
        Match m = matchForm(form, line);
        if (m.step) {
            out.reasons = checkStep(*m.step, window);
            // -1 stands for "no time limit" in the step; written out, it is a time like any other.
            const bool timed = form.kind == PlanStep::Kind::ConstantCurrent &&
                               std::string(form.words).find("#3") != std::string::npos;
            if (timed && m.step->args[3] == -1)
                out.reasons.push_back("the time limit -1 s is outside the safe window " +
                                      range(window.minTime_s, window.maxTime_s, "s"));
            out.step = std::move(m.step);
            return out;
        }
        if (!named || m.reached > best.reached) {
            best = std::move(m);
            bestKind = form.kind;
        }
        named = true;
    }
    if (named) {
        out.reasons.push_back(std::string(kindNames[int(bestKind)]) + ": " + best.reason);
    } else {
        out.reasons.push_back(
            "unknown step " + quoted(line.empty() ? text : line[0]) +
            "; a line is a step (constant voltage, rest, constant current, current "
            "staircase, pulse train), repeat N or end");
    }
    return out;
}

} // namespace plan
