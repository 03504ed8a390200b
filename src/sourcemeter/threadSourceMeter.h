#pragma once
// Thread_SmComToolHandle: the source-meter worker. Its thread runs the worker loop: port
// discovery, then the open phase (the instrument connection) and the test phase (a test case).
// The GUI thread calls openComPort, startTest, endTest and excelSave, and runs the two log
// conversions, which only share signalComLog with the worker.
#include "comPort.h"
#include "portDiscovery.h"
#include "waker.h"

#include <QThread>
#include <QVariantList>
#include <atomic>
#include <memory>

class Thread_SmComToolHandle : public QThread {
    Q_OBJECT
public:
    explicit Thread_SmComToolHandle(std::shared_ptr<PortLister> lister = std::make_shared<SystemPortLister>(),
                                     QObject* parent = nullptr);
    ~Thread_SmComToolHandle() override;

    void openComPort(const QString& comName);
    void startTest(int testcaseMode);
    void endTest(int replyEnable = 0);
    void excelSave();
    void paramFileConversion(const QString& fileName);
    void runFileConversion(const QString& fileName);

    // Program end: ends the worker loop and waits for the thread (bounded by the loop's
    // interruptible waits). Not part of normal operation.
    void stopAndWait();

signals:
    void signalComPort(const QString& text);
    void signalTestDone(int done);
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
