#include "planLine.h"

#include "letterCase.h"
#include "numberText.h"
#include "stepTable.h"

#include <cctype>
#include <cmath>
#include <set>

using sourcemeter::FieldRole;
using sourcemeter::PlanStep;
using sourcemeter::StepType;
using sourcemeter::StepWord;

namespace plan {

namespace {

using Form = std::vector<StepWord>;

// The forms a line of Step may take: its words with their optional part, and without it. The
// form first tried is the one a journal writes of a step without its optional field: an
// optional part without a field first in, one with a field first left out.
template <class Step> const std::vector<Form>& formsOf() {
    static const std::vector<Form> forms = [] {
        const Form& all = sourcemeter::stepWords<Step>();
        Form shortForm;
        bool optionalField = false, anyOptional = false;
        for (const StepWord& w : all) {
            if (!w.optional)
                shortForm.push_back(w);
            anyOptional = anyOptional || w.optional;
            optionalField = optionalField || (w.optional && w.field >= 0);
        }
        if (!anyOptional)
            return std::vector<Form>{all};
        return optionalField ? std::vector<Form>{shortForm, all}
                             : std::vector<Form>{all, shortForm};
    }();
    return forms;
}

// The units of every step's numbers: the words that follow a number in any form.
const std::set<std::string>& units() {
    static const std::set<std::string> all = [] {
        std::set<std::string> out;
        sourcemeter::forEachStepType([&](const auto& type) {
            using Step = typename std::decay_t<decltype(type)>::Step;
            const Form& words = sourcemeter::stepWords<Step>();
            for (std::size_t k = 0; k + 1 < words.size(); ++k)
                if (words[k].field >= 0 && words[k + 1].field < 0)
                    out.insert(words[k + 1].text);
        });
        return out;
    }();
    return all;
}

bool isUnit(const std::string& word) {
    return units().count(word) > 0;
}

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
    return common::sameLetters(literal, token);
}

std::string quoted(const std::string& word) {
    return "\"" + word + "\"";
}

struct Match {
    std::optional<PlanStep> step;
    std::size_t reached = 0; // tokens matched before the failure
    std::string reason;
};

template <class Step>
Match matchForm(const StepType<Step>& type, const Form& form,
                const std::vector<std::string>& line) {
    Step step{};
    Match m;
    for (std::size_t k = 0; k < form.size(); ++k, m.reached = k) {
        const StepWord& want = form[k];
        if (k >= line.size()) {
            m.reason = "the line ends where " +
                       (want.field >= 0 ? std::string("a number") : quoted(want.text)) +
                       " should follow";
            return m;
        }
        if (want.field >= 0) {
            double value = 0;
            if (!common::parseDecimal(line[k], &value)) {
                m.reason = "expected a number, found " + quoted(line[k]);
                return m;
            }
            type.fields[std::size_t(want.field)].set(step, value);
        } else if (!sameWord(want.text, line[k])) {
            m.reason = "expected " + quoted(want.text) + ", found " + quoted(line[k]);
            return m;
        }
    }
    if (line.size() > form.size()) {
        m.reason = "unexpected " + quoted(line[form.size()]) + " after the step";
        return m;
    }
    m.step = PlanStep{step};
    return m;
}

std::string range(double low, double high, const char* unit) {
    return common::shortestText(low) + ".." + common::shortestText(high) + " " + unit;
}

// Collects the reasons of one step.
class Checker {
public:
    explicit Checker(const SafeWindow& w) : w_(w) {}

    void voltage(const char* what, double mV) {
        if (!(mV >= w_.minVoltage_mV && mV <= w_.maxVoltage_mV))
            add(std::string(what) + " " + common::shortestText(mV) +
                " mV is outside the safe window " +
                range(w_.minVoltage_mV, w_.maxVoltage_mV, "mV"));
    }
    void current(const char* what, double mA) {
        if (!(std::fabs(mA) <= w_.maxCurrent_mA))
            add(std::string(what) + " " + common::shortestText(mA) +
                " mA is beyond the safe limit of " + common::shortestText(w_.maxCurrent_mA) +
                " mA");
    }
    void time(const char* what, double s) {
        if (!(s >= w_.minTime_s && s <= w_.maxTime_s))
            add(std::string(what) + " " + common::shortestText(s) +
                " s is outside the safe window " + range(w_.minTime_s, w_.maxTime_s, "s"));
        else if (s != std::floor(s))
            // Steps sample once a second: a fraction would silently round up to the next sample.
            add(std::string(what) + " " + common::shortestText(s) +
                " s is not a whole number of seconds");
    }
    void below(const char* lowWhat, double low_mV, const char* highWhat, double high_mV) {
        if (!(low_mV < high_mV))
            add(std::string(lowWhat) + " " + common::shortestText(low_mV) + " mV is not below " +
                highWhat + " " + common::shortestText(high_mV) + " mV");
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
    sourcemeter::visitStep(step, [&](const auto& type, const auto& typed) {
        const char* lowWhat = nullptr;
        double low_mV = 0;
        for (const auto& field : type.fields) {
            const std::optional<double> value = field.get(typed);
            if (!value)
                continue;
            switch (field.role) {
            case FieldRole::Voltage:
                c.voltage(field.what, *value);
                break;
            case FieldRole::Current:
                c.current(field.what, *value);
                break;
            case FieldRole::Time:
                c.time(field.what, *value);
                break;
            case FieldRole::LowThreshold:
                c.voltage(field.what, *value);
                lowWhat = field.what;
                low_mV = *value;
                break;
            case FieldRole::HighThreshold:
                c.voltage(field.what, *value);
                if (lowWhat)
                    c.below(lowWhat, low_mV, field.what, *value);
                break;
            case FieldRole::Unchecked:
                break;
            }
        }
        std::vector<std::string> reasons;
        type.sense(typed, reasons);
        for (std::string& reason : reasons)
            c.add(std::move(reason));
    });
    return c.take();
}

StepLine parseStepLine(const std::string& text, const SafeWindow& window) {
    const std::vector<std::string> line = tokens(text);
    StepLine out;
    Match best;
    const char* bestName = nullptr;
    std::string names;
    sourcemeter::forEachStepType([&](const auto& type) {
        using Step = typename std::decay_t<decltype(type)>::Step;
        names += (names.empty() ? "" : ", ") + std::string(type.name);
        if (out.step)
            return;
        const std::vector<std::string> name = splitWords(type.name);
        bool thisKind = line.size() >= name.size();
        for (std::size_t k = 0; thisKind && k < name.size(); ++k)
            thisKind = sameWord(name[k], line[k]);
        if (!thisKind)
            return;
        for (const Form& form : formsOf<Step>()) {
            Match m = matchForm(type, form, line);
            if (m.step) {
                out.reasons = checkStep(*m.step, window);
                out.step = std::move(m.step);
                return;
            }
            if (!bestName || m.reached > best.reached) {
                best = std::move(m);
                bestName = type.name;
            }
        }
    });
    if (out.step)
        return out;
    if (bestName) {
        out.reasons.push_back(std::string(bestName) + ": " + best.reason);
    } else {
        out.reasons.push_back("unknown step " + quoted(line.empty() ? text : line[0]) +
                              "; a line is a step (" + names + "), repeat N or end");
    }
    return out;
}

} // namespace plan
