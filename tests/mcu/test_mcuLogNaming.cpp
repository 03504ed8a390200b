// The McuData file on a file system that refuses RENAME_NOREPLACE (NFS, SMB shares): this
// executable's own renameat2 stands in for the C library's and answers EINVAL, as such a
// file system does. A placement names its file by linking the temporary's descriptor, so it
// never needs the flag: names are still never reused and no file is replaced.
#include "mcuDataLog.h"
#include "mcuLogCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>

namespace {
int noReplaceCalls = 0;
} // namespace

extern "C" int renameat2(int, const char*, int, const char*, unsigned int) {
    ++noReplaceCalls;
    errno = EINVAL;
    return -1;
}

TEST(McuDataLog, NamesNeverRepeatWithoutRenameNoReplace) {
    QTemporaryDir dir;
    QFile existing(dir.filePath("2021-06-30-09-05-McuData.xlsx"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    for (int i = 0; i < 2; ++i) {
        mcu::McuDataLog log("2021-06-30-09-05");
        mcu::FrameWords f{};
        f[0] = std::int16_t(i);
        log.append(f);
        log.save(dir.path().toStdString());
    }
    EXPECT_EQ(noReplaceCalls, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"2021-06-30-09-05-McuData-2.xlsx", "2021-06-30-09-05-McuData-3.xlsx",
                           "2021-06-30-09-05-McuData.xlsx"}));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "kept");
    EXPECT_EQ(mcutest::readMcuLog(dir.filePath("2021-06-30-09-05-McuData-3.xlsx")).at(0)[0], 1);
}
