// Thread_McuComToolHandle's notifications: from the worker through the notice queue to this
// object's thread, where they become signals in the order raised.
#include "threadMcu.h"

#include "mcuDataList.h"

#include <algorithm>

void Thread_McuComToolHandle::notify(std::uint64_t generation, NoticeKind kind,
                                     const QVariantList& data, const QString& text) {
    if (QThread::currentThread() == thread()) {
        deliver(generation, kind, data, text);
        return;
    }
    // Off this object's thread only the worker speaks, and only with an empty data list.
    bool first = false;
    switch (kind) {
    case PortText:
        first = notices_.pushText(mcu::Notice::PortText, generation, text.toStdString());
        break;
    case Data:
        first = notices_.pushText(mcu::Notice::Clear, generation, {});
        break;
    }
    if (first)
        noticeWake_.wake();
}

void Thread_McuComToolHandle::notifyEvent(std::uint64_t generation, mcu::McuEvent event) {
    if (QThread::currentThread() == thread()) {
        if (!stale(generation))
            raise(event);
        return;
    }
    if (notices_.pushEvent(generation, std::move(event)))
        noticeWake_.wake();
}

void Thread_McuComToolHandle::raise(const mcu::McuEvent& event) {
    emit signalEvent(event);
    if (const std::optional<std::string> text = mcu::statusText(event))
        emit signalComLog(QString::fromStdString(*text));
}

bool Thread_McuComToolHandle::stale(std::uint64_t generation) const {
    return generation != 0 && generation != shownGeneration_.load();
}

void Thread_McuComToolHandle::notifyFrame(std::uint64_t generation, const mcu::FrameWords& frame) {
    if (notices_.pushFrame(generation, frame))
        noticeWake_.wake();
}

void Thread_McuComToolHandle::restDisplay(mcu::DisplayPace::Clock::duration rest) {
    // Notices that come meanwhile wait (frames merged) in the queue, whose wake-up stays raised.
    noticeNotifier_->setEnabled(false);
    displayRest_->start(int(std::chrono::ceil<std::chrono::milliseconds>(rest).count()));
}

void Thread_McuComToolHandle::takeNotices() {
    const auto now = displayClock_();
    const auto wait = displayPace_.wait(now);
    if (wait > mcu::DisplayPace::Clock::duration::zero()) {
        restDisplay(wait); // the rest's timer ended a little early
        return;
    }
    takeQueued(now, true);
}

void Thread_McuComToolHandle::deliverNotices() {
    takeQueued(displayClock_(), false);
}

void Thread_McuComToolHandle::takeQueued(std::chrono::steady_clock::time_point now, bool paced) {
    noticeWake_.drain();
    // A handler that runs the event loop may come back here: it then takes the later
    // notices into an empty buffer while this batch goes on.
    std::vector<mcu::Notice> batch;
    batch.swap(takenNotices_);
    notices_.takeAll(batch);
    for (const mcu::Notice& n : batch) {
        if (stale(n.generation)) {
            ++staleDropped_;
            continue;
        }
        switch (n.kind) {
        case mcu::Notice::PortText:
            emit signalComPort(QString::fromStdString(n.text));
            break;
        case mcu::Notice::Frame:
            mcu::fillDataList(n.frame, shownData_);
            emit signalComData(shownData_);
            break;
        case mcu::Notice::Clear:
            emit signalComData(QVariantList());
            break;
        case mcu::Notice::Event:
            raise(n.event);
            break;
        }
    }
    const bool showedFrame = std::any_of(batch.begin(), batch.end(), [](const mcu::Notice& n) {
        return n.kind == mcu::Notice::Frame;
    });
    batch.clear();
    if (takenNotices_.capacity() < batch.capacity())
        takenNotices_.swap(batch);
    if (showedFrame && paced) {
        displayPace_.shown(now);
        restDisplay(displayPace_.interval());
    }
}

void Thread_McuComToolHandle::deliver(quint64 generation, int kind, const QVariantList& data,
                                      const QString& text) {
    // A notice of a link that has been closed or re-opened since it was raised is stale.
    if (stale(generation))
        return;
    switch (kind) {
    case PortText:
        emit signalComPort(text);
        break;
    case Data:
        emit signalComData(data);
        break;
    }
}

