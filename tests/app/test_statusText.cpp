// The window's status texts, as both workers' events format them: every text the window has
// always shown, character for character (odd spellings included), and no text for the events
// the window does not report.
#include "mcuEvent.h"
#include "smEvent.h"

#include <gtest/gtest.h>

namespace {

using mcu::McuEvent;
using sourcemeter::FailureSource;
using sourcemeter::SmEvent;
using sourcemeter::TestEnd;

SmEvent sm(SmEvent::Kind kind) {
    SmEvent e;
    e.kind = kind;
    return e;
}

SmEvent smEnded(TestEnd end) {
    SmEvent e = sm(SmEvent::Kind::TestEnded);
    e.end = end;
    if (end == TestEnd::Failed)
        e.failure = sourcemeter::Failure{FailureSource::Instrument, "VISA time-out"};
    e.placed.push_back({"/logs/2027-01-04-16-38-SmData.xlsx", 1, 12});
    return e;
}

SmEvent smWith(SmEvent::Kind kind, FailureSource source, const std::string& cause) {
    SmEvent e = sm(kind);
    e.failure = sourcemeter::Failure{source, cause};
    e.rowsKept = 35;
    e.journal = "/logs/2027-01-04-16-38-SmData.journal";
    return e;
}

McuEvent mcuEvent(McuEvent::Kind kind) {
    McuEvent e;
    e.kind = kind;
    return e;
}

McuEvent mcuWith(McuEvent::Kind kind, const std::string& comName, const std::string& cause,
                 std::uint64_t count = 0, std::size_t rowsKept = 0) {
    McuEvent e = mcuEvent(kind);
    e.comName = comName;
    e.cause = cause;
    e.count = count;
    e.rowsKept = rowsKept;
    return e;
}

struct Case {
    const char* what;
    std::optional<std::string> text;
    std::optional<std::string> expected;
};

const std::optional<std::string> none;

} // namespace

TEST(StatusText, EveryEventGivesTheWindowsTextOrNone) {
    SmEvent opened = sm(SmEvent::Kind::Opened);
    opened.identity = "KEITHLEY INSTRUMENTS,MODEL 2450,04512345,1.7.3c";
    SmEvent step = sm(SmEvent::Kind::StepStarted);
    step.step = {0, 1, "rest 1 s, output off [plan p]"};
    McuEvent placed = mcuEvent(McuEvent::Kind::Placed);
    placed.placed.push_back({"2027-01-04-16-38-McuData.xlsx", 1, 100});

    const Case cases[] = {
        {"SM port refused", statusText(sm(SmEvent::Kind::PortRefused)), "Port open failed!"},
        {"SM opened", statusText(opened), "KEITHLEY INSTRUMENTS,MODEL 2450,04512345,1.7.3c"},
        {"SM open failed",
         statusText(smWith(SmEvent::Kind::OpenFailed, FailureSource::Instrument, "no reply")),
         "Instrument open failed! Please check the COM port, or close a leftover instance of this "
         "program in "
         "the task manager."},
        {"SM test started", statusText(sm(SmEvent::Kind::TestStarted)), "Test start!"},
        {"SM step started", statusText(step), none},
        {"SM end test done", statusText(sm(SmEvent::Kind::EndTestDone)), "End test succeed!"},
        {"SM finished", statusText(smEnded(TestEnd::Finished)), "Testcase is finished."},
        {"SM ended by End test", statusText(smEnded(TestEnd::Ended)), "Testcase is finished."},
        {"SM failed", statusText(smEnded(TestEnd::Failed)), "Connection failed!"},
        {"SM program end", statusText(smEnded(TestEnd::ProgramEnd)), none},
        {"SM end failed",
         statusText(smWith(SmEvent::Kind::EndFailed, FailureSource::Instrument, "time-out")),
         "End test failed!"},
        {"SM no test", statusText(sm(SmEvent::Kind::NoTest)), "No test is doing!"},
        {"SM save failed",
         statusText(
             smWith(SmEvent::Kind::SaveFailed, FailureSource::Disk, "No space left on device")),
         "SmData save failed! No space left on device"},
        {"SM placed", statusText(sm(SmEvent::Kind::Placed)), none},

        {"MCU port refused", statusText(mcuEvent(McuEvent::Kind::PortRefused)),
         "Port open failed!"},
        {"MCU linked", statusText(mcuWith(McuEvent::Kind::Linked, "COM7", "")),
         "Port COM7 open success!"},
        {"MCU busy", statusText(mcuWith(McuEvent::Kind::Busy, "", "the port is locked")),
         "Port is occuped!"},
        {"MCU lost", statusText(mcuWith(McuEvent::Kind::Lost, "", "the port was hung up")),
         "Port may be removed or occupied"},
        {"MCU frames dropped",
         statusText(mcuWith(McuEvent::Kind::FramesDropped, "", "", 12345678901ull)),
         "Bad frames dropped: 12345678901"},
        {"MCU saved", statusText(mcuEvent(McuEvent::Kind::Saved)),
         "Connection terminated and data saved!"},
        {"MCU save failed",
         statusText(mcuWith(McuEvent::Kind::SaveFailed, "", "disk full", 0, 2048)),
         "McuData save failed (disk full); 2048 rows kept, saved at the next Disconnect"},
        {"MCU placed", statusText(placed), none},
        {"MCU replay refused", statusText(mcuEvent(McuEvent::Kind::ReplayRefused)),
         "Please open port first!"},
        {"MCU replay loading", statusText(mcuEvent(McuEvent::Kind::ReplayLoading)),
         "Load McuData runfile!"},
        {"MCU replay load failed",
         statusText(mcuWith(McuEvent::Kind::ReplayLoadFailed, "", "no such file")),
         "Load McuData runfile failed!"},
        {"MCU replay record", statusText(mcuEvent(McuEvent::Kind::ReplayRecord)),
         "Start transmition!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}
