#include "logCapture.h"

#include <QStringList>
#include <atomic>
#include <cstdio>

namespace testsupport {

namespace {
// The one capture in place; messages may come from any thread.
std::atomic<LogCapture*> current{nullptr};
} // namespace

LogCapture::LogCapture(QString prefix) : prefix_(std::move(prefix)) {
    LogCapture* none = nullptr;
    if (!current.compare_exchange_strong(none, this))
        qFatal("LogCapture: only one capture at a time");
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    LogCapture* self = current.load();
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    if (self && category.startsWith(self->prefix_)) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.push_back({type, category, text});
        return;
    }
    if (self && self->previous_)
        self->previous_(type, context, text);
    else // never qt_message_output(): it would come back here
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

std::vector<LogCapture::Message> LogCapture::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<LogCapture::Message> LogCapture::matching(const QString& category,
                                                      const QStringList& fragments) const {
    std::vector<Message> found;
    for (const Message& m : messages()) {
        bool all = m.category == category;
        for (const QString& f : fragments)
            all = all && m.text.contains(f);
        if (all)
            found.push_back(m);
    }
    return found;
}

} // namespace testsupport
