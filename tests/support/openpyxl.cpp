#include "openpyxl.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace testsupport {

int runPython(const QStringList& args, QByteArray* out, QByteArray* err) {
    QProcess p;
    p.start("/usr/bin/python3", args);
    if (!p.waitForStarted(10000))
        return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

QJsonObject readWithOpenpyxl(const QString& path, OpenpyxlLoad load) {
    QByteArray out, err;
    QStringList args{VARNHOLT_XLSX_DUMP, path};
    if (load == OpenpyxlLoad::Full)
        args << "--full";
    const int rc = runPython(args, &out, &err);
    if (rc != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << err.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(out).object();
}

bool writeWithOpenpyxl(const QString& path, const QJsonObject& book) {
    QTemporaryFile request;
    if (!request.open())
        return false;
    request.write(QJsonDocument(book).toJson());
    request.flush();
    QByteArray err;
    const int rc = runPython({VARNHOLT_XLSX_WRITE, request.fileName(), path}, nullptr, &err);
    if (rc != 0)
        ADD_FAILURE() << "openpyxl could not write " << path.toStdString() << ": "
                      << err.toStdString();
    return rc == 0;
}

} // namespace testsupport
