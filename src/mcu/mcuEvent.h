#pragma once
// McuEvent: one thing that happened on the MCU link, as a value. The worker raises one event
// for each (signalEvent), in order with its frames and under the same link-generation rule as
// its other notices; the window's status line is formatted from it by statusText (one place
// for every text), and programs that follow the link (the runner) read the event, never a text.
// Qt-free; copyable.
#include "savedLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mcu {

struct McuEvent {
    enum class Kind {
        PortRefused,      // Connect with a list text that names no COM port
        Linked,           // the port is open: `comName`
        Busy,             // the port could not be opened (taken, gone, refused): `cause`
        Lost,             // an open link failed (unplugged, hung up, a write failed): `cause`
        FramesDropped,    // bad frames dropped so far on this link: `count`
        Saved,            // every row of the closed link is on the disk (journal or workbooks)
        SaveFailed,       // the McuData workbooks could not be written: `cause`, `rowsKept`, `journal`
        Placed,           // McuData workbooks placed: `placed`
        ReplayRefused,    // Data transmit with no open link
        ReplayLoading,    // Data transmit taken: the run file is being read
        ReplayLoadFailed, // the run file could not be read: `cause`
        ReplayRecord,     // a replay record is going out (or the replay has run out)
    };

    Kind kind = Kind::Saved;
    std::string comName;                      // Linked
    std::string cause;                        // Busy, Lost, SaveFailed, ReplayLoadFailed
    std::uint64_t count = 0;                  // FramesDropped
    std::size_t rowsKept = 0;                 // SaveFailed
    std::string journal;                      // SaveFailed: the journal that still holds them, or ""
    std::vector<workbook::PlacedFile> placed; // Placed
};

// The window's status text for the event, exactly as the window has always shown it; none for
// events the window does not report (Placed).
std::optional<std::string> statusText(const McuEvent& event);

} // namespace mcu
