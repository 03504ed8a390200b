#include "startFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace app {

QString documentsLogFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/Varnholt");
}

bool enterFolder(const QString& folder, QString* cause) {
    if (folder.isEmpty()) {
        *cause = QStringLiteral("no home folder (HOME is not set)");
        return false;
    }
    if (!QDir().mkpath(folder)) {
        *cause = QStringLiteral("it cannot be made");
        return false;
    }
    if (::chdir(QFile::encodeName(folder).constData()) != 0) {
        *cause = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool takeDocumentsOption(int& argc, char** argv) {
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const bool option = std::strcmp(argv[i], "--documents") == 0 || std::strcmp(argv[i], "-documents") == 0;
        found = found || option;
        if (!option)
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

} // namespace app
