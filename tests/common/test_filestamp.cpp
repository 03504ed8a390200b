#include "filestamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(FileStamp, LocalTimeToTheMinute) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(filestamp::fileStamp(std::time_t(1625043900)), "2021-06-30-09-05");
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(filestamp::fileStamp(std::time_t(1625043900)), "2021-06-30-11-05");
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(FileStamp, FreeNameNeverReplaces) {
    QTemporaryDir dir;
    const std::string stem = QDir(dir.path()).filePath("2021-06-30-09-05-McuData").toStdString();
    EXPECT_EQ(filestamp::freeFileName(stem, ".xlsx"), stem + ".xlsx");
    QFile(QString::fromStdString(stem + ".xlsx")).open(QIODevice::WriteOnly);
    EXPECT_EQ(filestamp::freeFileName(stem, ".xlsx"), stem + "-2.xlsx");
    QFile(QString::fromStdString(stem + "-2.xlsx")).open(QIODevice::WriteOnly);
    EXPECT_EQ(filestamp::freeFileName(stem, ".xlsx"), stem + "-3.xlsx");
}
