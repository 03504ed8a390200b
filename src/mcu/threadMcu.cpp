#include "threadMcu.h"

#include <chrono>

namespace {
// How often an idle worker lists the ports: a port that comes or goes shows within this time.
constexpr std::chrono::milliseconds portListInterval(250);
} // namespace

Thread_McuComToolHandle::Thread_McuComToolHandle(std::shared_ptr<PortLister> lister, QObject* parent)
    : QThread(parent), comPort(std::move(lister)), discovery(comPort.lister()) {}

Thread_McuComToolHandle::~Thread_McuComToolHandle() {
    stopAndWait();
}

void Thread_McuComToolHandle::openComPort(const QString&) {}

void Thread_McuComToolHandle::closeComPort() {}

void Thread_McuComToolHandle::startTransmitMcuData(const QString&) {}

void Thread_McuComToolHandle::stopAndWait() {
    stopping = true;
    waker.wake();
    wait();
}

void Thread_McuComToolHandle::run() {
    while (!stopping) {
        discovery.pass([this](const std::string& text) { emit signalComPort(QString::fromStdString(text)); });
        bool woken = false;
        waker.wait(-1, portListInterval, &woken);
        if (woken)
            waker.drain();
    }
}
