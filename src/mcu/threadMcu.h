#pragma once
// Thread_McuComToolHandle: the MCU link worker. Its thread runs the worker loop: port
// discovery, then the open, replay and receive phases. The GUI thread calls openComPort,
// closeComPort and startTransmitMcuData.
#include "comPort.h"
#include "portDiscovery.h"
#include "waker.h"

#include <QThread>
#include <QVariantList>
#include <atomic>
#include <memory>

class Thread_McuComToolHandle : public QThread {
    Q_OBJECT
public:
    explicit Thread_McuComToolHandle(std::shared_ptr<PortLister> lister = std::make_shared<SystemPortLister>(),
                                     QObject* parent = nullptr);
    ~Thread_McuComToolHandle() override;

    void openComPort(const QString& comName);
    void closeComPort();
    void startTransmitMcuData(const QString& fileName);

    // Program end: ends the worker loop and waits for the thread (bounded by the loop's
    // interruptible waits). Not part of normal operation.
    void stopAndWait();

signals:
    void signalComPort(const QString& text);
    void signalComData(const QVariantList& data);
    void signalComLog(const QString& text);

protected:
    void run() override;

private:
    COM comPort;
    PortDiscovery discovery;
    Waker waker;
    std::atomic<bool> stopping{false};
};
