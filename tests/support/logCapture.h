#pragma once
// Captures the messages logged under the categories whose names begin with a prefix, from
// any thread, while the object lives; other messages go on to the handler that was there.
#include <QString>
#include <QtGlobal>
#include <mutex>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    explicit LogCapture(QString prefix = QStringLiteral("varnholt."));
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Message> messages() const;
    // The messages of one category that contain every fragment.
    std::vector<Message> matching(const QString& category, const QStringList& fragments) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QString prefix_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

} // namespace testsupport
