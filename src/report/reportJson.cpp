// The report as one JSON object, for programs: every figure of the text, with the alignment
// and the quality gate's verdict. Field names: docs/file-formats.md, "Accuracy report outputs".
#include "gaugeReport.h"

#include "capacityError.h"
#include "numberText.h"

#include <cmath>
#include <ostream>

namespace report {

namespace {

void putString(std::ostream& out, const std::string& text) {
    out << '"';
    for (const unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out << '\\' << ch;
        } else if (ch < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            out << escape;
        } else {
            out << ch;
        }
    }
    out << '"';
}

// JSON has no NaN or infinity: such a figure is null.
void putNumber(std::ostream& out, double v) {
    if (!std::isfinite(v)) {
        out << "null";
        return;
    }
    out << common::shortestText(v);
}

// Writes "key": before a value, with the comma that separates it from the one before.
class Fields {
public:
    explicit Fields(std::ostream& out) : out_(out) { out_ << '{'; }
    ~Fields() { out_ << '}'; }
    std::ostream& key(const char* name) {
        if (!first_)
            out_ << ',';
        first_ = false;
        putString(out_, name);
        out_ << ':';
        return out_;
    }
    void number(const char* name, double v) { putNumber(key(name), v); }
    void text(const char* name, const std::string& v) { putString(key(name), v); }
    void boolean(const char* name, bool v) { key(name) << (v ? "true" : "false"); }

private:
    std::ostream& out_;
    bool first_ = true;
};

// A JSON array of the items, each written by put.
template <typename Items, typename Put>
void putArray(std::ostream& out, const Items& items, Put put) {
    out << '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out << ',';
        first = false;
        put(out, item);
    }
    out << ']';
}

void putCheck(std::ostream& out, const GateCheck& c) {
    Fields f(out);
    f.text("name", c.name);
    f.boolean("passed", c.passed && c.checked);
    f.boolean("checked", c.checked);
    f.number("measured", c.measured);
    f.number("limit", c.limit);
    f.text("unit", c.unit);
    f.text("text", c.text);
}

void putFigure(std::ostream& out, const FigureResult& r, double capacity_mAh) {
    Fields f(out);
    f.text("figure", socFigureName(r.figure));
    f.number("maxAbsError_pp", r.maxAbsError_pp);
    f.number("maxAbsErrorAt_s", r.maxAbsErrorAt_s);
    f.number("rmsError_pp", r.rmsError_pp);
    f.number("meanError_pp", r.meanError_pp);
    f.number("errorAtFull_pp", r.errorAtFull_pp);
    f.number("errorAtEmpty_pp", r.errorAtEmpty_pp);
    f.number("fitOffset_pp", r.fitOffset_pp);
    f.number("fitGain", r.fitGain);
    f.number("mcuFullCapacity_mAh", r.mcuFullCapacity_mAh);
    f.number("fullCapacityError_pct", fullCapacityError_pct(r.mcuFullCapacity_mAh, capacity_mAh));
}

void putCycle(std::ostream& out, const Cycle& c) {
    Fields f(out);
    f.number("number", c.number);
    f.number("fullTime_s", c.fullTime_s);
    f.number("emptyTime_s", c.emptyTime_s);
    f.number("fullSample", double(c.fullSample + 1));
    f.number("emptySample", double(c.emptySample + 1));
    f.number("fullVoltage_mV", c.fullVoltage_mV);
    f.number("emptyVoltage_mV", c.emptyVoltage_mV);
    f.number("fullCurrent_mA", c.fullCurrent_mA);
    f.number("fullCurrentLimit_mA", c.fullCurrentLimit_mA);
    f.number("emptyRestVoltage_mV", c.emptyRestVoltage_mV);
    f.number("measuredCapacity_mAh", c.measuredCapacity_mAh);
    f.boolean("covered", c.covered);
    f.boolean("reported", c.reported);
    f.text("refusal", c.refusal);
    putArray(f.key("gate"), c.checks, putCheck);
    if (!c.reported)
        return;
    f.number("currentMismatch_mA", c.currentMismatch_mA);
    f.number("meanCurrent_mA", c.meanCurrent_mA);
    f.number("frames", double(c.errors.size()));
    putArray(f.key("figures"), c.figures,
             [&](std::ostream& out, const FigureResult& r) { putFigure(out, r, c.measuredCapacity_mAh); });
}

void putAlignment(std::ostream& out, const Alignment& a) {
    Fields f(out);
    f.text("method", a.method);
    f.text("text", a.text);
    f.number("mcuPeriod_s", a.mcuPeriod_s);
    f.boolean("mcuPeriodGiven", a.mcuPeriodGiven);
    f.boolean("mcuPeriodEstimated", a.mcuPeriodEstimated);
    f.number("matchedSteps", a.matchedSteps);
    f.number("lostFrames", double(a.lostFrames));
    putArray(f.key("clockSteps"), a.clockSteps, putString);
    f.boolean("clockSearched", a.clockSearched);
    f.number("clockOffset_s", a.clockOffset_s);
    if (a.clockDriftFound)
        f.number("clockDrift_ppm", a.clockDrift_ppm);
    else
        f.key("clockDrift_ppm") << "null";
}

void putBody(Fields& f, const Result* r, const std::string& reason) {
    f.boolean("reported", r && !r->reported().empty() && reason.empty());
    f.text("refusal", reason);
    if (!r)
        return;
    putAlignment(f.key("alignment"), r->alignment);
    f.number("overlapStart_s", r->overlapStart_s);
    f.number("overlapEnd_s", r->overlapEnd_s);
    putArray(f.key("discharges"), r->cycles, putCycle);
    putArray(f.key("notCycles"), r->notCycles, putString);
}

} // namespace

void writeJson(const Result& r, const SmLog& sm, const McuLog& mcu, std::ostream& out) {
    {
        Fields f(out);
        f.number("format", 1);
        f.text("smData", sm.source);
        f.number("smSamples", double(sm.samples.size()));
        f.text("smClock", timeBaseName(sm.timeBase));
        f.text("mcuData", mcu.source);
        f.number("mcuFrames", double(mcu.samples.size()));
        f.text("mcuClock", timeBaseName(mcu.timeBase));
        putBody(f, &r, "");
    }
    out << '\n';
}

void writeRefusalJson(const std::string& reason, const Result* partial, std::ostream& out) {
    {
        Fields f(out);
        f.number("format", 1);
        putBody(f, partial, reason);
    }
    out << '\n';
}

} // namespace report
