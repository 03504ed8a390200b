#pragma once
// The MCU link worker's notices on their way to the window's thread, in the order raised.
// A frame that follows a frame of the same link, with nothing between them, replaces it: the
// window shows only the newest, so however far the window falls behind it never works
// through a backlog of frames, and the worker never waits for it. Events and port
// texts are never merged or reordered.
//
// The worker pushes; the receiver is told once when the queue turns from empty to not empty
// (push returns true) and takes everything. Neither side allocates per frame once the two
// buffers have grown. Qt-free; every operation is one step under one lock.
#include "mcuEvent.h"
#include "mcuFrame.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace mcu {

struct Notice {
    enum Kind { PortText, Frame, Clear, Event }; // Clear: the empty data list
    Kind kind = Event;
    std::uint64_t generation = 0; // the link it belongs to; 0: none
    FrameWords frame{};           // Frame
    std::string text;             // PortText
    McuEvent event;               // Event
};

class NoticeQueue {
public:
    // With `coalesce` false every frame is kept (for tests that look at each one).
    explicit NoticeQueue(bool coalesce = true) : coalesce_(coalesce) {}

    // Worker thread. True when the queue was empty: the receiver is to be told.
    bool pushFrame(std::uint64_t generation, const FrameWords& frame);
    bool pushText(Notice::Kind kind, std::uint64_t generation, std::string text);
    bool pushEvent(std::uint64_t generation, McuEvent event);

    // Receiver: every waiting notice, oldest first, into `out` (whose old contents go; the
    // buffers swap, so both keep their capacity).
    void takeAll(std::vector<Notice>& out);

    void setCoalescing(bool coalesce);
    // Frames replaced by a newer one before the receiver took them.
    std::uint64_t framesMerged() const;

private:
    mutable std::mutex mutex_;
    std::vector<Notice> pending_;
    bool coalesce_;
    std::uint64_t merged_ = 0;
};

} // namespace mcu
