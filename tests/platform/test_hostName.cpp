// The host name as the kernel's node name that uname(2) reports, whole.
#include "hostName.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

TEST(HostName, IsTheNodeName) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(platform::hostName(), std::string(names.nodename));
    EXPECT_FALSE(platform::hostName().empty());
}
