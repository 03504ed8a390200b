#include "portDiscovery.h"
#include "portLister.h"

#include <gtest/gtest.h>

using namespace serial;

namespace {

class ScriptedLister : public PortLister {
public:
    PortListing next;
    PortListing listPorts() override { return next; }
};

PortRecord port(const std::string& location, const std::string& description) {
    return {location, description};
}

} // namespace

TEST(PortDiscovery, SendsOnlyChangesAsClearThenFullList) {
    ScriptedLister lister;
    PortDiscovery discovery(lister);
    std::vector<std::string> sent;
    auto pass = [&] {
        sent.clear();
        return discovery.pass([&](const std::string& t) { sent.push_back(t); });
    };

    // No port at start-up: nothing is sent.
    EXPECT_FALSE(pass());
    EXPECT_TRUE(sent.empty());

    // A port is added.
    lister.next = {port("/dev/ttyUSB0", "A (COM100)")};
    EXPECT_TRUE(pass());
    EXPECT_EQ(sent, (std::vector<std::string>{"None", "A (COM100)"}));

    // Unchanged: nothing.
    EXPECT_FALSE(pass());
    EXPECT_TRUE(sent.empty());

    // A second port: cleared and refilled in listing order.
    lister.next = {port("/dev/ttyUSB0", "A (COM100)"), port("/dev/ttyUSB1", "B (COM101)")};
    EXPECT_TRUE(pass());
    EXPECT_EQ(sent, (std::vector<std::string>{"None", "A (COM100)", "B (COM101)"}));

    // A changed description alone is no change.
    lister.next = {port("/dev/ttyUSB0", "A renamed (COM100)"), port("/dev/ttyUSB1", "B (COM101)")};
    EXPECT_FALSE(pass());

    // Reordered ports are a change.
    lister.next = {port("/dev/ttyUSB1", "B (COM101)"), port("/dev/ttyUSB0", "A (COM100)")};
    EXPECT_TRUE(pass());
    EXPECT_EQ(sent, (std::vector<std::string>{"None", "B (COM101)", "A (COM100)"}));

    // The last port disappears: exactly one "None".
    lister.next = {};
    EXPECT_TRUE(pass());
    EXPECT_EQ(sent, (std::vector<std::string>{"None"}));
    EXPECT_TRUE(discovery.lastListPort.empty());
}

TEST(PortDiscovery, DescriptionNoneIsSentAsIs) {
    ScriptedLister lister;
    PortDiscovery discovery(lister);
    std::vector<std::string> sent;
    lister.next = {port("/dev/ttyS0", "None")};
    discovery.pass([&](const std::string& t) { sent.push_back(t); });
    // The window takes it as the clearing text: the port cannot show, as the lists intend.
    EXPECT_EQ(sent, (std::vector<std::string>{"None", "None"}));
}
