#include "smEvent.h"

const char* const smOpenFailedText = "Instrument open failed! Please check the COM port, or close "
                                     "a leftover instance of this program in the task manager.";

namespace sourcemeter {

std::optional<std::string> statusText(const SmEvent& event) {
    using Kind = SmEvent::Kind;
    switch (event.kind) {
    case Kind::PortRefused:
        return std::string("Port open failed!");
    case Kind::Opened:
        return event.identity;
    case Kind::OpenFailed:
        return std::string(smOpenFailedText);
    case Kind::TestStarted:
        return std::string("Test start!");
    case Kind::StepStarted:
        return std::nullopt;
    case Kind::EndTestDone:
        return std::string("End test succeed!");
    case Kind::TestEnded:
        switch (event.end) {
        case TestEnd::Finished:
        case TestEnd::Ended:
            return std::string("Testcase is finished.");
        case TestEnd::Failed:
            return std::string("Connection failed!");
        case TestEnd::ProgramEnd:
            return std::nullopt;
        }
        return std::nullopt;
    case Kind::EndFailed:
        return std::string("End test failed!");
    case Kind::NoTest:
        return std::string("No test is doing!");
    case Kind::SaveFailed:
        return "SmData save failed! " + (event.failure ? event.failure->cause : std::string());
    case Kind::Placed:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace sourcemeter
