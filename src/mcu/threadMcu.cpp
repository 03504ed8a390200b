#include "threadMcu.h"

#include "fallbackFolder.h"
#include "fileStamp.h"
#include "logging.h"
#include "portName.h"
#include "replayRecord.h"
#include "runFile.h"

#include <QSerialPort>

#include <cstdio>
#include <poll.h>

using namespace serial;

namespace {

// How often a waiting worker lists the ports when its lister cannot tell of changes by events
// (the program's lister wakes the worker on every change instead).
constexpr std::chrono::milliseconds portListInterval(250);

mcu::McuEvent eventOf(mcu::McuEvent::Kind kind) {
    mcu::McuEvent event;
    event.kind = kind;
    return event;
}

mcu::McuEvent eventWithCause(mcu::McuEvent::Kind kind, std::string cause) {
    mcu::McuEvent event = eventOf(kind);
    event.cause = std::move(cause);
    return event;
}

} // namespace

Thread_McuComToolHandle::Thread_McuComToolHandle(std::shared_ptr<PortLister> lister,
                                                 QObject* parent)
    : QThread(parent), comPort(std::move(lister)), discovery_(comPort.lister()),
      state([this] { waker_.wake(); }), logs_([] { return common::fileStamp(); }),
      listingInterval_ms_(portListInterval.count()),
      saves_([](const std::string& why) { qCWarning(common::lcMcu, "%s", why.c_str()); }) {
    qRegisterMetaType<mcu::McuEvent>();
    noticeNotifier_ = new QSocketNotifier(noticeWake_.fd(), QSocketNotifier::Read, this);
    connect(noticeNotifier_, &QSocketNotifier::activated, this, &Thread_McuComToolHandle::takeNotices);
    displayRest_ = new QTimer(this);
    displayRest_->setSingleShot(true);
    // A coarse timer may end the rest 5 % late, past the pace's bound.
    displayRest_->setTimerType(Qt::PreciseTimer);
    connect(displayRest_, &QTimer::timeout, this, [this] { noticeNotifier_->setEnabled(true); });
    logs_.setFallback({platform::fallbackFolder, [this](const std::string& cause, const std::string& folder) {
                           if (!folderNoticeGiven_.exchange(true))
                               emit signalFolderNotice(
                                   QString::fromStdString(platform::fallbackText(cause, folder)));
                       }});
    logs_.setJournalFolder(outputDirectory_);
}

Thread_McuComToolHandle::~Thread_McuComToolHandle() {
    stopAndWait();
    saves_.waitIdle();
    // Logs whose save failed get one last try; nothing can be shown any more.
    const mcu::McuLogStore::SaveResult result = logs_.saveKeptLogs(outputDirectory_);
    if (!result.error.empty())
        qCCritical(common::lcMcu, "at the program end, %llu McuData rows could not be saved: %s",
                   static_cast<unsigned long long>(result.rowsKept), result.error.c_str());
}

void Thread_McuComToolHandle::waitForSaves() {
    saves_.waitIdle();
}

std::size_t Thread_McuComToolHandle::unsavedRows() const {
    return logs_.keptRows();
}

bool Thread_McuComToolHandle::savesDone() {
    return saves_.waitIdle(std::chrono::steady_clock::now());
}

void Thread_McuComToolHandle::setOutputDirectory(const std::string& folder) {
    outputDirectory_ = folder;
    logs_.setJournalFolder(folder);
}

void Thread_McuComToolHandle::setFileStampSource(std::function<std::string()> stamp) {
    logs_.setStampSource(std::move(stamp));
}

void Thread_McuComToolHandle::setListingInterval(std::chrono::milliseconds interval) {
    listingInterval_ms_ = interval.count();
}

bool Thread_McuComToolHandle::inWorkerThread() const {
    return QThread::currentThread() == this;
}

// ---------------------------------------------------------------- GUI thread operations

void Thread_McuComToolHandle::openComPort(const QString& comName) {
    const QString name = portNameFromText(comName);
    if (name.isEmpty()) {
        // A list text without a COM name: nothing to open (the list texts always carry one).
        notifyEvent(0, eventOf(mcu::McuEvent::Kind::PortRefused));
        return;
    }
    shownGeneration_ = state.requestOpen(name.toStdString());
}

void Thread_McuComToolHandle::closeComPort() {
    const bool worker = inWorkerThread();
    // The worker closes only the link of its replay; its notices belong to that link.
    const std::uint64_t ownLink = worker ? openGeneration_ : 0;
    const mcu::LinkState::CloseTicket ticket = state.beginClose(worker, ownLink);
    if (!ticket.named)
        return;
    const std::uint64_t tag = worker ? ownLink : ticket.generation;
    if (!worker)
        shownGeneration_ = ticket.generation;
    if (ticket.handOver) {
        state.awaitClosed(ticket);
    } else {
        // In the worker thread, or no worker runs: no other thread touches the port.
        comPort.close_port();
        if (worker) {
            openGeneration_ = 0;
            decoder_.reset();
        }
    }
    notify(tag, Data, {}, {});
    saveClosedLog();
}

void Thread_McuComToolHandle::saveClosedLog() {
    logs_.closeLog();
    const std::string folder = outputDirectory_;
    // "saved" is said from the save thread once the rows are on the disk: first in their
    // journal (milliseconds), else only once the workbooks are placed. It is about the data,
    // not the link, so it is shown even when a new Connect came meanwhile.
    saves_.post([this, folder] {
        const bool durable = logs_.syncKeptJournals();
        if (durable)
            notifyEvent(0, eventOf(mcu::McuEvent::Kind::Saved));
        const mcu::McuLogStore::SaveResult result = logs_.saveKeptLogs(folder);
        if (!result.placed.empty()) {
            mcu::McuEvent placed = eventOf(mcu::McuEvent::Kind::Placed);
            placed.placed = result.placed;
            notifyEvent(0, std::move(placed));
        }
        if (result.error.empty()) {
            if (!durable)
                notifyEvent(0, eventOf(mcu::McuEvent::Kind::Saved));
            return;
        }
        qCWarning(common::lcMcu, "saving the McuData log failed: %s", result.error.c_str());
        // Not tied to a link: a failure is shown even after a new Connect.
        mcu::McuEvent failed = eventWithCause(mcu::McuEvent::Kind::SaveFailed, result.error);
        failed.rowsKept = result.rowsKept;
        failed.journal = result.journal;
        notifyEvent(0, std::move(failed));
    });
}

void Thread_McuComToolHandle::startTransmitMcuData(const QString& fileName) {
    if (!state.holdReplay()) {
        notifyEvent(0, eventOf(mcu::McuEvent::Kind::ReplayRefused));
        return;
    }
    notifyEvent(0, eventOf(mcu::McuEvent::Kind::ReplayLoading));
    // The file is read in the save thread; the replay starts when it is in.
    const std::uint64_t held = state.view().generation;
    const std::uint64_t start = ++latestReplayStart_;
    saves_.post(
        [this, path = fileName.toStdString(), held, start] { loadRunFile(path, held, start); });
}

void Thread_McuComToolHandle::loadRunFile(const std::string& path, std::uint64_t heldGeneration,
                                          std::uint64_t start) {
    std::vector<mcu::ReplayRecord> rows;
    bool loaded = true;
    try {
        rows = mcu::readRunFile(path);
    } catch (const std::exception& e) {
        // mcu::RunFileError, or no memory for the rows.
        qCWarning(common::lcMcu, "loading the run file %s failed: %s", path.c_str(),
                  e.what());
        loaded = false;
        rows.clear();
        notifyEvent(0, eventWithCause(mcu::McuEvent::Kind::ReplayLoadFailed, e.what()));
    }
    // A later Data transmit, or a Connect or Disconnect while the file loaded, decides instead.
    if (start != latestReplayStart_.load() || state.view().generation != heldGeneration)
        return;
    // The save thread marks the shown generation inside the request, before the worker
    // re-opens, so the re-open's "open success!" is not taken for a notice of the old link.
    state.requestReplay(std::move(rows), loaded,
                        [this](std::uint64_t generation) { shownGeneration_ = generation; });
}

void Thread_McuComToolHandle::stopAndWait() {
    state.requestStop();
    // The state's own hand-shake first: the worker is out of its loop and touches nothing
    // of ours any more; then the thread itself ends.
    if (isRunning() || isFinished())
        state.awaitWorkerStopped();
    wait();
}

// ---------------------------------------------------------------- worker loop

void Thread_McuComToolHandle::run() {
    state.workerStarted();
    while (!state.stopping()) {
        serveClose();
        discovery_.pass([this](const std::string& text) {
            notify(0, PortText, {}, QString::fromStdString(text));
        });

        mcu::LinkView view = state.view();
        if (view.portOpenFlag == 1)
            openPhase(view);
        serveClose();

        view = state.view();
        if (view.portOpenFlag == 1)
            continue; // a new request came during the open phase
        if (view.portDataTxRxEnableFlag != 1 || openGeneration_ != view.generation) {
            idleWait();
            continue;
        }
        // A record answers a frame, and the frame after the last record is waited for; a run
        // file without rows ends the replay at once.
        if (view.mcuDataTxFlag == 1 &&
            (recordDue_ || (!recordSent_ && state.replayRowsLeft() == 0))) {
            mcuDataTransmition(view);
            view = state.view();
            if (view.portDataTxRxEnableFlag != 1 || openGeneration_ != view.generation)
                continue;
        }
        receivePhase(view);
    }
    // The port was opened in this thread and is closed and destroyed here.
    comPort.close_port();
    comPort.ser.reset();
    state.workerStopped();
}

void Thread_McuComToolHandle::serveClose() {
    if (!state.closePending())
        return;
    comPort.close_port();
    openGeneration_ = 0;
    decoder_.reset();
    state.portClosed();
}

void Thread_McuComToolHandle::idleWait() {
    if (discovery_.waitForWork(waker_, -1, std::chrono::milliseconds(listingInterval_ms_.load()))
            .woken)
        waker_.drain();
}

void Thread_McuComToolHandle::openPhase(const mcu::LinkView& view) {
    bool opened = false;
    std::string cause;
    try {
        logs_.excelInit(view.generation);
        // A port left open by a halted link: one device cannot be opened twice.
        comPort.close_port();
        openGeneration_ = 0;
        comPort.open_port(QString::fromStdString(view.comName), baudRate);
        opened = true;
    } catch (const std::exception& e) {
        // PortError from the open, or no memory for the fresh log.
        qCWarning(common::lcMcu, "opening %s failed: %s", view.comName.c_str(), e.what());
        cause = e.what();
    }
    if (opened) {
        openGeneration_ = view.generation;
        decoder_.reset();
        reportedDrops_ = 0;
        // The first record of a replay follows the first whole frame of the re-opened link:
        // sent at once, the start-of-link rule would swallow the MCU's next frame, and the MCU
        // would send two frames before record 2.
        recordDue_ = false;
        recordSent_ = false;
        mcu::McuEvent linked = eventOf(mcu::McuEvent::Kind::Linked);
        linked.comName = view.comName;
        notifyEvent(view.generation, std::move(linked));
    } else {
        notifyEvent(view.generation, eventWithCause(mcu::McuEvent::Kind::Busy, cause));
    }
    state.openDone(view.generation, opened);
}

void Thread_McuComToolHandle::linkFailed(std::uint64_t generation, const std::string& cause) {
    if (state.receiveFailed(generation))
        notifyEvent(generation, eventWithCause(mcu::McuEvent::Kind::Lost, cause));
}

void Thread_McuComToolHandle::mcuDataTransmition(const mcu::LinkView& view) {
    mcu::ReplayRecord row;
    const mcu::LinkState::ReplayStep step = state.takeReplayRow(view.generation, &row);
    if (step == mcu::LinkState::ReplayStep::None)
        return;
    notifyEvent(view.generation, eventOf(mcu::McuEvent::Kind::ReplayRecord));
    if (step == mcu::LinkState::ReplayStep::Exhausted) {
        closeComPort();
        return;
    }
    const auto bytes = mcu::encodeReplayRecord(row);
    try {
        if (writeRecord(bytes.data(), bytes.size(), view)) {
            recordDue_ = false;
            recordSent_ = true;
        }
    } catch (const std::exception& e) {
        qCWarning(common::lcMcu, "sending on %s failed: %s", view.comName.c_str(), e.what());
        linkFailed(view.generation, e.what());
    }
}

bool Thread_McuComToolHandle::writeRecord(const std::uint8_t* data, std::size_t size,
                                          const mcu::LinkView& view) {
    // A request that comes while the line is full ends the write when it changes the link.
    return comPort.writeAll(reinterpret_cast<const char*>(data), size, waker_,
                            [&] { return !state.changedSince(view); });
}

void Thread_McuComToolHandle::receivePhase(const mcu::LinkView& view) {
    try {
        const std::optional<mcu::FrameWords> frame = receiveBytes(2 * mcu::frameWords, view);
        if (!frame)
            return;
        notifyFrame(view.generation, *frame);
        // A replay's log holds the MCU's answer to each record: the frame that comes before
        // the first record is shown but answers none.
        if (view.mcuDataTxFlag != 1 || recordSent_)
            logs_.append(view.generation, *frame);
        recordDue_ = true;
    } catch (const std::exception& e) {
        // PortError (the port failed or hung up), or no memory for the row.
        qCWarning(common::lcMcu, "receiving on %s failed: %s", view.comName.c_str(), e.what());
        linkFailed(view.generation, e.what());
    }
}

std::optional<mcu::FrameWords> Thread_McuComToolHandle::receiveBytes(int,
                                                                     const mcu::LinkView& view) {
    std::uint8_t buffer[4096];
    for (;;) {
        if (decoder_.droppedFrames() != reportedDrops_) {
            reportedDrops_ = decoder_.droppedFrames();
            mcu::McuEvent dropped = eventOf(mcu::McuEvent::Kind::FramesDropped);
            dropped.count = reportedDrops_;
            notifyEvent(view.generation, std::move(dropped));
        }
        if (decoder_.hasFrame())
            return decoder_.takeFrame();

        const PortDiscovery::WaitResult waited = discovery_.waitForWork(
            waker_, comPort.handle(), std::chrono::milliseconds(listingInterval_ms_.load()));
        const bool woken = waited.woken;
        const short revents = waited.portEvents;
        if (woken) {
            waker_.drain();
            if (state.changedSince(view))
                return std::nullopt;
        }
        if (revents & POLLIN) {
            // Throws on a hang-up: a terminal that reads 0 bytes or EIO is gone.
            const std::size_t n = comPort.readSome(reinterpret_cast<char*>(buffer), sizeof buffer);
            decoder_.feed(buffer, n);
            continue;
        }
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
            throw PortError("the port was hung up");
        if (!woken)
            return std::nullopt; // the listing may have changed: the loop lists the ports
    }
}
