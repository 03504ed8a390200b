#pragma once
// The simulated source-measure unit: the command interpreter for the script commands the
// program sends, the state of channel A and the front panel, and a simulated cell on the
// channel. Time is given with each command (seconds on any monotonic line), so the same core
// runs on a real clock in the simulator program and on a simulated clock in tests.
#include "cellModel.h"

#include <optional>
#include <string>
#include <vector>

namespace smusim {

enum class SourceFunction { DcVolts, DcAmps };

struct ChannelState {
    SourceFunction func = SourceFunction::DcVolts;
    double levelv_V = 0.0;
    double leveli_A = 0.0;
    double limitv_V = 20.0;
    double limiti_A = 0.1;
    bool sourceAutorangeV = true;
    bool sourceAutorangeI = true;
    bool measureAutorangeV = true;
    bool measureAutorangeI = true;
    bool remoteSense = false;
    bool outputOn = false;
    std::string displayScreen = "SMUA";
    std::string displayMeasureFunc = "MEASURE_DCAMPS";
};

// The operating point of the channel on the cell at one moment.
struct OperatingPoint {
    double current_A = 0.0;
    double voltage_V = 0.0;
    bool inCompliance = false;
};

enum class Fault { None, NoReply, NotANumber, HangUp };

// What the instrument does with one command line.
struct Response {
    enum class Kind { Nothing, Reply, Silent, HangUp };
    Kind kind = Kind::Nothing;
    std::string text; // the reply without its line feed, for Kind::Reply
};

class SmuSimulator {
public:
    explicit SmuSimulator(CellParameters cell = {}, double stateOfCharge_pct = 50.0, double start_s = 0.0);

    // One command line, without its line feed (a CR and blanks around it are white space),
    // arriving at `now_s`. The cell runs on from the previous command to now first.
    Response handle(const std::string& line, double now_s);

    // From the `fromQuery`-th query on (1-based, counting every command that replies), every
    // query gets `fault`: no reply, a reply that is not a number, or a hang-up of the line.
    void injectFault(Fault fault, int fromQuery);

    const ChannelState& state() const { return channel_; }
    CellModel& cell() { return cell_; }
    OperatingPoint operatingPoint() const;
    int queryCount() const { return queries_; }
    // Command lines the interpreter did not understand, in order.
    const std::vector<std::string>& unknownCommands() const { return unknown_; }
    static std::string identity();
    // A number as the instrument prints it: -9.30012500e-01.
    static std::string formatNumber(double value);

private:
    void runUntil(double now_s);
    bool assign(const std::string& target, const std::string& value);
    std::optional<std::string> evaluate(const std::string& expression);

    CellModel cell_;
    ChannelState channel_;
    double time_s_;
    int queries_ = 0;
    Fault fault_ = Fault::None;
    int faultFrom_ = 0;
    std::vector<std::string> unknown_;
};

} // namespace smusim
