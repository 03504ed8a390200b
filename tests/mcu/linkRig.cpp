#include "linkRig.h"

#include "comNames.h"
#include "portLister.h"

#include <QDir>
#include <QTest>
#include <chrono>

using namespace serial;

namespace mcutest {

namespace {
class OnePortLister : public PortLister {
public:
    explicit OnePortLister(PortRecord record) : record_(std::move(record)) {}
    PortListing listPorts() override { return {record_}; }

private:
    const PortRecord record_;
};
} // namespace

LinkRig::LinkRig(const std::string& stamp) {
    const int number = ComNames::instance().numberFor(pty.slavePath());
    comName = QStringLiteral("COM%1").arg(number);
    description = QString::fromStdString(portDescription("Test MCU", pty.slavePath(), number));
    worker = std::make_unique<Thread_McuComToolHandle>(
        std::make_shared<OnePortLister>(PortRecord{pty.slavePath(), description.toStdString()}));
    worker->setOutputDirectory(out.path().toStdString());
    worker->setFileStampSource([stamp] { return stamp; });
    // These tests look at every frame the worker takes; the window's merging of frames that
    // it has not yet shown has its own test.
    worker->setFrameMerging(false);
    QObject::connect(worker.get(), &Thread_McuComToolHandle::signalComData,
                     [this](const QVariantList& list) {
                         data.push_back(list);
                         arrivals << (list.isEmpty() ? "data:empty" : "data");
                     });
    QObject::connect(worker.get(), &Thread_McuComToolHandle::signalComLog,
                     [this](const QString& text) {
                         logs << text;
                         arrivals << text;
                     });
    QObject::connect(worker.get(), &Thread_McuComToolHandle::signalComPort,
                     [this](const QString& text) { ports << text; });
    QObject::connect(worker.get(), &Thread_McuComToolHandle::signalEvent,
                     [this](const mcu::McuEvent& event) { events.push_back(event); });
    worker->start();
}

LinkRig::~LinkRig() {
    worker->stopAndWait();
    worker.reset();
}

bool LinkRig::waitFor(const std::function<bool()>& condition, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(2);
    }
    return true;
}

bool LinkRig::connectLink() {
    const int before = count(openText()) + count("Port is occuped!");
    worker->openComPort(description);
    return waitFor([&] { return count(openText()) + count("Port is occuped!") > before; });
}

void LinkRig::send(const std::vector<std::uint8_t>& bytes) {
    pty.send(bytes.data(), bytes.size());
}

int LinkRig::frameLists() const {
    int n = 0;
    for (const QVariantList& l : data)
        n += l.isEmpty() ? 0 : 1;
    return n;
}

QVariantList LinkRig::lastFrame() const {
    for (auto it = data.rbegin(); it != data.rend(); ++it)
        if (!it->isEmpty())
            return *it;
    return {};
}

QStringList LinkRig::mcuFiles() const {
    // The saves run in the worker's save thread: the files are there once it is idle.
    worker->waitForSaves();
    return QDir(out.path()).entryList(QDir::Files, QDir::Name);
}

} // namespace mcutest
