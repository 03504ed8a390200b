#include "libreOffice.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

QString findLibreOffice() {
    return QStandardPaths::findExecutable("soffice");
}

bool convertWithLibreOffice(const QString& soffice, const QStringList& files,
                            const QString& convertTo, const QString& outDir, QString* output) {
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    p.setProcessEnvironment(env);
    p.start(soffice, QStringList{"--headless", "--norestore", "--convert-to", convertTo, "--outdir",
                                 outDir} +
                         files);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "LibreOffice did not start: " << p.errorString().toStdString();
        return false;
    }
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish";
        return false;
    }
    const QString printed =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    if (output)
        *output = printed;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "LibreOffice failed (" << p.exitCode() << "): " << printed.toStdString();
        return false;
    }
    return true;
}

} // namespace testsupport
