// Both workers' status texts, every one reworded, for a build of varnholt-run of the tests'
// own: linked as an object of the program, these definitions stand in for the workers' own
// (a static library's member is not taken when its symbols are already defined). A runner
// that read any worker text would miss its end, its identity or its failures in that build.
#include "mcuEvent.h"
#include "smEvent.h"

namespace {
const std::string mark = " (reworded)";
}

namespace sourcemeter {

std::optional<std::string> statusText(const SmEvent& event) {
    using Kind = SmEvent::Kind;
    switch (event.kind) {
    case Kind::PortRefused:
        return "No such port" + mark;
    case Kind::Opened:
        return "Instrument " + event.identity + mark;
    case Kind::OpenFailed:
        return "The instrument did not answer" + mark;
    case Kind::TestStarted:
        return "Test started" + mark;
    case Kind::EndTestDone:
        return "End test done" + mark;
    case Kind::TestEnded:
        return (event.end == TestEnd::Failed ? "Test case failed" : "Test case is finished") + mark;
    case Kind::EndFailed:
        return "End test did not switch off" + mark;
    case Kind::NoTest:
        return "No test runs" + mark;
    case Kind::SaveFailed:
        return "The SmData save failed" + mark;
    case Kind::StepStarted:
    case Kind::Placed:
        return "Something happened" + mark;
    }
    return mark;
}

} // namespace sourcemeter

namespace mcu {

std::optional<std::string> statusText(const McuEvent& event) {
    using Kind = McuEvent::Kind;
    switch (event.kind) {
    case Kind::Linked:
        return "Opened " + event.comName + mark;
    case Kind::Busy:
        return "Port is occupied" + mark;
    case Kind::Lost:
        return "Port was removed" + mark;
    default:
        return "MCU link event " + std::to_string(int(event.kind)) + mark;
    }
}

} // namespace mcu
