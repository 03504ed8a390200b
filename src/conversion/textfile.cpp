#include "textfile.h"

#include <QSaveFile>
#include <QString>

namespace conversion {

bool writeTextFile(const std::string& path, const std::string& text, std::string* why) {
    QSaveFile file(QString::fromStdString(path));
    const auto failed = [&] {
        if (why)
            *why = "Cannot write '" + path + "': " + file.errorString().toStdString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed();
    const qint64 size = qint64(text.size());
    if (file.write(text.data(), size) != size) {
        failed();
        file.cancelWriting();
        return false;
    }
    return file.commit() || failed();
}

} // namespace conversion
