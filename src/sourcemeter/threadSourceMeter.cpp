#include "threadSourceMeter.h"

#include <chrono>

namespace {
// How often an idle worker lists the ports: a port that comes or goes shows within this time.
constexpr std::chrono::milliseconds portListInterval(250);
} // namespace

Thread_SmComToolHandle::Thread_SmComToolHandle(std::shared_ptr<PortLister> lister, QObject* parent)
    : QThread(parent), comPort(std::move(lister)), discovery(comPort.lister()) {}

Thread_SmComToolHandle::~Thread_SmComToolHandle() {
    stopAndWait();
}

void Thread_SmComToolHandle::openComPort(const QString&) {}

void Thread_SmComToolHandle::startTest(int) {}

void Thread_SmComToolHandle::endTest(int) {}

void Thread_SmComToolHandle::excelSave() {}

void Thread_SmComToolHandle::paramFileConversion(const QString&) {}

void Thread_SmComToolHandle::runFileConversion(const QString&) {}

void Thread_SmComToolHandle::stopAndWait() {
    stopping = true;
    waker.wake();
    wait();
}

void Thread_SmComToolHandle::run() {
    while (!stopping) {
        discovery.pass([this](const std::string& text) { emit signalComPort(QString::fromStdString(text)); });
        bool woken = false;
        waker.wait(-1, portListInterval, &woken);
        if (woken)
            waker.drain();
    }
}
