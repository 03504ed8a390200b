#include "fileStamp.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(FileStamp, LocalTimeToTheMinute) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(common::fileStamp(std::time_t(1625043900)), "2021-06-30-09-05");
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(common::fileStamp(std::time_t(1625043900)), "2021-06-30-11-05");
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
