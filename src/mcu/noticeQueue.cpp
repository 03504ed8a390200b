#include "noticeQueue.h"

namespace mcu {

bool NoticeQueue::pushFrame(std::uint64_t generation, const FrameWords& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (coalesce_ && !pending_.empty() && pending_.back().kind == Notice::Frame &&
        pending_.back().generation == generation) {
        pending_.back().frame = frame;
        ++merged_;
        return false;
    }
    const bool wasEmpty = pending_.empty();
    pending_.emplace_back();
    Notice& n = pending_.back();
    n.kind = Notice::Frame;
    n.generation = generation;
    n.frame = frame;
    return wasEmpty;
}

bool NoticeQueue::pushText(Notice::Kind kind, std::uint64_t generation, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = pending_.empty();
    pending_.emplace_back();
    Notice& n = pending_.back();
    n.kind = kind;
    n.generation = generation;
    n.text = std::move(text);
    return wasEmpty;
}

bool NoticeQueue::pushEvent(std::uint64_t generation, McuEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = pending_.empty();
    pending_.emplace_back();
    Notice& n = pending_.back();
    n.kind = Notice::Event;
    n.generation = generation;
    n.event = std::move(event);
    return wasEmpty;
}

void NoticeQueue::takeAll(std::vector<Notice>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    out.swap(pending_);
}

void NoticeQueue::setCoalescing(bool coalesce) {
    std::lock_guard<std::mutex> lock(mutex_);
    coalesce_ = coalesce;
}

std::uint64_t NoticeQueue::framesMerged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return merged_;
}

} // namespace mcu
