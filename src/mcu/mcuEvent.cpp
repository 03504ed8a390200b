#include "mcuEvent.h"

namespace mcu {

std::optional<std::string> statusText(const McuEvent& event) {
    using Kind = McuEvent::Kind;
    switch (event.kind) {
    case Kind::PortRefused:
        return std::string("Port open failed!");
    case Kind::Linked:
        return "Port " + event.comName + " open success!";
    case Kind::Busy:
        return std::string("Port is occuped!");
    case Kind::Lost:
        return std::string("Port may be removed or occupied");
    case Kind::FramesDropped:
        return "Bad frames dropped: " + std::to_string(event.count);
    case Kind::Saved:
        return std::string("Connection terminated and data saved!");
    case Kind::SaveFailed:
        return "McuData save failed (" + event.cause + "); " + std::to_string(event.rowsKept) +
               " rows kept, saved at the next Disconnect";
    case Kind::Placed:
        return std::nullopt;
    case Kind::ReplayRefused:
        return std::string("Please open port first!");
    case Kind::ReplayLoading:
        return std::string("Load McuData runfile!");
    case Kind::ReplayLoadFailed:
        return std::string("Load McuData runfile failed!");
    case Kind::ReplayRecord:
        return std::string("Start transmition!");
    }
    return std::nullopt;
}

} // namespace mcu
