#pragma once
// Thread_McuComToolHandle: the MCU link worker. Its thread runs the worker loop: port
// discovery, then the open, replay and receive phases. The GUI thread calls openComPort,
// closeComPort and startTransmitMcuData.
//
// Threads. The worker thread alone opens, reads, writes and closes the port (QSerialPort is
// not thread-safe). The GUI thread's calls go through LinkState; a close from the GUI thread
// is handed to the worker, which is woken at once and closes the port while closeComPort
// waits. The log is shared through McuLogStore.
//
// Notifications. Every signal is emitted in the thread of this object (the GUI thread): each
// thing that happens is one signalEvent, followed at once by signalComLog with its status text
// when it has one (mcu::statusText). The worker hands its notifications over a mcu::NoticeQueue, tagged with the link
// generation they belong to, and raises an eventfd that a socket notifier of this object's
// thread watches, only when the queue was empty; nothing is allocated per frame on the way.
// A frame that follows a frame with nothing between them replaces it, so the window always
// shows the newest frame, however far it falls behind, and at most ten a second
// (mcu::DisplayPace); events keep their order with the frames. On arrival a notice is dropped unless its link is still the one the GUI thread
// last asked for (by openComPort, a replay start or closeComPort), so no frame or status of
// a closed link reaches the window after closeComPort (or openComPort) returned. The
// worker's own close at the end of a replay does not move that mark: its notices and those
// before it arrive in full. The data list emitted is one list refilled in place.
//
// Files. The McuData save and the run file load run in the worker's save thread
// (platform::JobThread), never in the window's thread: closeComPort hands the log over and
// returns. The save thread syncs the log's journal, then raises "Connection terminated and
// data saved!" (so it never comes before the rows are on the disk), then writes the
// workbooks and reports a failure afterwards (its rows are kept for the next save).
// The destructor waits for every save under way.
#include "comPort.h"
#include "displayPace.h"
#include "frameDecoder.h"
#include "linkState.h"
#include "mcuEvent.h"
#include "mcuLogStore.h"
#include "noticeQueue.h"
#include "portDiscovery.h"
#include "jobThread.h"
#include "wakeup.h"

#include <QMetaType>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Thread_McuComToolHandle : public QThread {
    Q_OBJECT
public:
    // The MCU link always runs at this rate; the window's baud list is not read.
    static constexpr int baudRate = 115200;

    explicit Thread_McuComToolHandle(
        std::shared_ptr<serial::PortLister> lister = std::make_shared<serial::SystemPortLister>(),
        QObject* parent = nullptr);
    ~Thread_McuComToolHandle() override;

    void openComPort(const QString& comName);
    void closeComPort();
    void startTransmitMcuData(const QString& fileName);

    // Program end: ends the worker loop and waits for the thread; the loop's waits end on a
    // wake-up, so this takes milliseconds whatever the worker is doing. Not part of normal
    // operation.
    void stopAndWait();
    // Blocks until every save and load handed to the save thread so far is done.
    void waitForSaves();
    // Rows that no save could place (no folder took them); after waitForSaves, at the close.
    std::size_t unsavedRows() const;
    // True when no save or load is queued or running; does not block.
    bool savesDone();
    // This object's thread: delivers every notice queued so far now, without the window's
    // pace (a program that ends after waitForSaves takes the saves' events this way).
    void deliverNotices();

    // Seams. Where the logs are written ("" = the working directory); the file stamp of a
    // fresh log; how long a wait lasts before the next port discovery pass (the receive wait
    // too, so that the port list stays current on a silent link).
    void setOutputDirectory(const std::string& folder);
    void setFileStampSource(std::function<std::string()> stamp);
    void setListingInterval(std::chrono::milliseconds interval);

    // The clock the window's frame pace reads (steady_clock by default; tests run a simulated
    // one). GUI thread.
    void setDisplayClock(std::function<mcu::DisplayPace::Clock::time_point()> now) {
        displayClock_ = std::move(now);
    }
    // Tests that look at every frame turn the merging of frames off (before the link opens).
    void setFrameMerging(bool merge) { notices_.setCoalescing(merge); }
    // Notices dropped on arrival because their link had been closed or re-opened.
    std::uint64_t staleNoticesDropped() const { return staleDropped_; }
    std::uint64_t framesMerged() const { return notices_.framesMerged(); }

    // Shared state, for tests and the status of the link.
    const mcu::LinkState& linkState() const { return state; }
    const mcu::McuLogStore& mcuLog() const { return logs_; }
    // Tests and the benchmark: rows put straight into the log of the open link.
    mcu::McuLogStore& mcuLog() { return logs_; }

signals:
    void signalComPort(const QString& text);
    void signalEvent(const mcu::McuEvent& event);
    void signalComData(const QVariantList& data);
    void signalComLog(const QString& text);
    // The first time a journal or workbook of this tab goes to the fallback folder
    // (platform::fallbackText); raised in the thread that wrote it.
    void signalFolderNotice(const QString& text);

protected:
    void run() override;

private:
    enum NoticeKind { PortText, Data };

    // Any thread: the notification, through the queue when called off this object's thread.
    void notify(std::uint64_t generation, NoticeKind kind, const QVariantList& data,
                const QString& text);
    void notifyEvent(std::uint64_t generation, mcu::McuEvent event);
    void deliver(quint64 generation, int kind, const QVariantList& data, const QString& text);
    // This object's thread: signalEvent, and signalComLog with its status text.
    void raise(const mcu::McuEvent& event);
    bool stale(std::uint64_t generation) const;
    // Worker thread: a received frame for the window.
    void notifyFrame(std::uint64_t generation, const mcu::FrameWords& frame);
    // This object's thread: everything the worker has queued, in order.
    void takeNotices();
    void takeQueued(std::chrono::steady_clock::time_point now, bool paced);
    bool inWorkerThread() const;
    // Hands the closed log to the save thread.
    void saveClosedLog();
    void loadRunFile(const std::string& path, std::uint64_t heldGeneration, std::uint64_t start);

    // The link generation whose notices the window takes; set by the GUI thread's requests.
    std::atomic<std::uint64_t> shownGeneration_{0};
    // The number of the last Data transmit; an older one whose file is still loading is void.
    std::atomic<std::uint64_t> latestReplayStart_{0};
    mcu::NoticeQueue notices_;
    platform::Wakeup noticeWake_;         // raised by the worker, read in this object's thread
    QSocketNotifier* noticeNotifier_;     // child of this object
    // After showing a frame the window rests for the pace's interval before it takes the next
    // notices, so at the full line rate it repaints its fields ten times a second instead of
    // 175, each time with the newest frame.
    mcu::DisplayPace displayPace_;
    std::function<mcu::DisplayPace::Clock::time_point()> displayClock_ = [] {
        return mcu::DisplayPace::Clock::now();
    };
    QTimer* displayRest_; // child of this object, single shot
    void restDisplay(mcu::DisplayPace::Clock::duration rest);
    // This object's thread only.
    std::vector<mcu::Notice> takenNotices_;
    QVariantList shownData_;
    std::uint64_t staleDropped_ = 0;

    // Worker thread.
    void serveClose();
    void openPhase(const mcu::LinkView& view);
    void mcuDataTransmition(const mcu::LinkView& view);
    void receivePhase(const mcu::LinkView& view);
    // The next frame of the link; empty when the wait ended without one (a request came, or
    // the listing interval passed). Throws PortError when the port fails or hangs up.
    std::optional<mcu::FrameWords> receiveBytes(int num, const mcu::LinkView& view);
    // Writes all bytes; false when a request ended the write. Throws PortError.
    bool writeRecord(const std::uint8_t* data, std::size_t size, const mcu::LinkView& view);
    void idleWait();
    void linkFailed(std::uint64_t generation, const std::string& cause);

    COM comPort;
    serial::PortDiscovery discovery_;
    platform::Wakeup waker_;
    mcu::LinkState state;
    mcu::McuLogStore logs_;

    std::string outputDirectory_; // GUI thread sets it before the links it concerns
    std::atomic<bool> folderNoticeGiven_{false};
    std::atomic<long long> listingInterval_ms_;

    // Worker thread only.
    mcu::FrameDecoder decoder_;
    std::uint64_t openGeneration_ = 0; // the link the open port belongs to
    bool recordDue_ = false;           // a frame came since the last replay record
    bool recordSent_ = false;          // a replay record went out on the open port
    std::uint64_t reportedDrops_ = 0;

    // Last: it ends (running what is queued) before the state and the log it uses.
    platform::JobThread saves_;
};

Q_DECLARE_METATYPE(mcu::McuEvent)
