#include "smuSimulator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace smusim {

namespace {

// The instrument's normal output-off mode: a 0 V source with a 1 mA current limit.
constexpr double offModeLimit_A = 0.001;
// The cell model takes constant-current slices of at most this length.
constexpr double maxSlice_s = 1.0;

std::string trim(const std::string& s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::optional<double> number(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    double v = 0.0;
    const auto res = std::from_chars(first, last, v);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The point a source set to `level` in its own quantity reaches on the cell with `limit` on
// the other quantity.
OperatingPoint voltageSource(const CellModel& cell, double level_V, double limit_A) {
    const double wanted = cell.currentAt(level_V);
    if (std::fabs(wanted) <= limit_A)
        return {wanted, level_V, false};
    const double i = std::copysign(limit_A, wanted);
    return {i, cell.terminalVoltage(i), true};
}

OperatingPoint currentSource(const CellModel& cell, double level_A, double limit_V) {
    const double v = cell.terminalVoltage(level_A);
    if (std::fabs(v) <= limit_V)
        return {level_A, v, false};
    const double clamped = std::copysign(limit_V, v);
    return {cell.currentAt(clamped), clamped, true};
}

} // namespace

SmuSimulator::SmuSimulator(CellParameters cell, double stateOfCharge_pct, double start_s)
    : cell_(std::move(cell), stateOfCharge_pct), time_s_(start_s) {}

std::string SmuSimulator::identity() {
    return "Varnholt Simulated Instruments,SMU-1 with 3100 mAh cell,0001,1.0";
}

std::string SmuSimulator::formatNumber(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8e", value);
    return buf;
}

OperatingPoint SmuSimulator::operatingPoint() const {
    if (!channel_.outputOn)
        return voltageSource(cell_, 0.0, offModeLimit_A);
    if (channel_.func == SourceFunction::DcVolts)
        return voltageSource(cell_, channel_.levelv_V, channel_.limiti_A);
    return currentSource(cell_, channel_.leveli_A, channel_.limitv_V);
}

void SmuSimulator::runUntil(double now_s) {
    while (time_s_ < now_s) {
        const double slice = std::min(maxSlice_s, now_s - time_s_);
        cell_.pass(operatingPoint().current_A, slice);
        time_s_ += slice;
    }
}

void SmuSimulator::injectFault(Fault fault, int fromQuery) {
    fault_ = fault;
    faultFrom_ = fromQuery;
}

Response SmuSimulator::handle(const std::string& rawLine, double now_s) {
    runUntil(now_s);
    const std::string line = trim(rawLine);
    if (line.empty())
        return {};

    std::optional<std::string> reply;
    bool understood = true;
    if (line == "*IDN?") {
        reply = identity();
    } else if (line.size() > 7 && line.compare(0, 6, "print(") == 0 && line.back() == ')') {
        reply = evaluate(trim(line.substr(6, line.size() - 7)));
        understood = reply.has_value();
    } else if (line == "smua.reset()") {
        const std::string screen = channel_.displayScreen;
        channel_ = ChannelState{};
        channel_.displayScreen = screen;
    } else if (const auto eq = line.find('='); eq != std::string::npos) {
        understood = assign(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    } else {
        understood = false;
    }
    if (!understood) {
        // The instrument queues an error and prints nothing: the query times out.
        unknown_.push_back(line);
        return {};
    }
    if (!reply)
        return {};

    ++queries_;
    if (fault_ != Fault::None && queries_ >= faultFrom_) {
        switch (fault_) {
        case Fault::NoReply:
            return {Response::Kind::Silent, {}};
        case Fault::NotANumber:
            return {Response::Kind::Reply, "nil"};
        case Fault::HangUp:
            return {Response::Kind::HangUp, {}};
        case Fault::None:
            break;
        }
    }
    return {Response::Kind::Reply, *reply};
}

std::optional<std::string> SmuSimulator::evaluate(const std::string& expression) {
    if (expression == "smua.measure.i()")
        return formatNumber(operatingPoint().current_A);
    if (expression == "smua.measure.v()")
        return formatNumber(operatingPoint().voltage_V);
    return std::nullopt;
}

bool SmuSimulator::assign(const std::string& target, const std::string& value) {
    auto flag = [&](bool* field, const char* on, const char* off) {
        if (value == on)
            *field = true;
        else if (value == off)
            *field = false;
        else
            return false;
        return true;
    };
    auto level = [&](double* field) {
        const auto v = number(value);
        if (!v)
            return false;
        *field = *v;
        return true;
    };
    if (target == "smua.source.output")
        return flag(&channel_.outputOn, "smua.OUTPUT_ON", "smua.OUTPUT_OFF");
    if (target == "smua.source.func") {
        if (value == "smua.OUTPUT_DCAMPS")
            channel_.func = SourceFunction::DcAmps;
        else if (value == "smua.OUTPUT_DCVOLTS")
            channel_.func = SourceFunction::DcVolts;
        else
            return false;
        return true;
    }
    if (target == "smua.sense")
        return flag(&channel_.remoteSense, "smua.SENSE_REMOTE", "smua.SENSE_LOCAL");
    if (target == "smua.source.autorangev")
        return flag(&channel_.sourceAutorangeV, "smua.AUTORANGE_ON", "smua.AUTORANGE_OFF");
    if (target == "smua.source.autorangei")
        return flag(&channel_.sourceAutorangeI, "smua.AUTORANGE_ON", "smua.AUTORANGE_OFF");
    if (target == "smua.measure.autorangev")
        return flag(&channel_.measureAutorangeV, "smua.AUTORANGE_ON", "smua.AUTORANGE_OFF");
    if (target == "smua.measure.autorangei")
        return flag(&channel_.measureAutorangeI, "smua.AUTORANGE_ON", "smua.AUTORANGE_OFF");
    if (target == "smua.source.levelv")
        return level(&channel_.levelv_V);
    if (target == "smua.source.leveli")
        return level(&channel_.leveli_A);
    if (target == "smua.source.limitv")
        return level(&channel_.limitv_V);
    if (target == "smua.source.limiti")
        return level(&channel_.limiti_A);
    if (target == "display.screen" && value == "display.SMUA") {
        channel_.displayScreen = "SMUA";
        return true;
    }
    if (target == "display.smua.measure.func") {
        if (value != "display.MEASURE_DCAMPS" && value != "display.MEASURE_DCVOLTS")
            return false;
        channel_.displayMeasureFunc = value.substr(std::string("display.").size());
        return true;
    }
    return false;
}

} // namespace smusim
