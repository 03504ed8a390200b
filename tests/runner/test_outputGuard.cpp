#include "outputGuard.h"
#include "portChoice.h"
#include "smCommands.h"

#include "comNames.h"
#include "portLister.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace runner;

namespace {
struct Wire {
    std::vector<std::string> sent;
    bool dead = false;
};

class FakeInstrument : public visa::Instrument {
public:
    explicit FakeInstrument(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
    void setTimeout(int) override {}
    void write(const std::string& m) override {
        if (wire_->dead)
            throw std::runtime_error("the port hung up");
        wire_->sent.push_back(m);
    }
    std::string query(const std::string& m) override {
        write(m);
        return "1\n";
    }

private:
    std::shared_ptr<Wire> wire_;
};
} // namespace

TEST(OutputGuard, OutputOffFirstAndAtEveryEnd) {
    auto wire = std::make_shared<Wire>();
    auto guard = std::make_shared<OutputGuard>();
    GuardedResourceManager manager(guard, [&](const std::string&) { return std::make_unique<FakeInstrument>(wire); });
    EXPECT_EQ(guard->switchOff(), "no instrument is open");
    {
        std::unique_ptr<visa::Instrument> inst = manager.openResource("ASRL300::INSTR");
        ASSERT_EQ(wire->sent.size(), 1u);
        EXPECT_EQ(wire->sent[0], sourcemeter::smcmd::outputOff); // before anything the worker sends
        inst->query(sourcemeter::smcmd::identify);
        inst->write(sourcemeter::smcmd::outputOn);
        EXPECT_EQ(guard->switchOff(), "");
        EXPECT_EQ(wire->sent.back(), sourcemeter::smcmd::outputOff);
        EXPECT_EQ(guard->offCommandsSent(), 2);
        wire->dead = true;
        EXPECT_EQ(guard->switchOff(), "the port hung up"); // attempted, and says why it failed
    }
    // The worker closed its instrument: the guard no longer reaches it.
    EXPECT_FALSE(guard->attached());
    EXPECT_EQ(guard->switchOff(), "no instrument is open");
}

TEST(OutputGuard, AnInstrumentThatCannotSwitchOffIsNotUsed) {
    auto wire = std::make_shared<Wire>();
    wire->dead = true;
    auto guard = std::make_shared<OutputGuard>();
    GuardedResourceManager manager(guard, [&](const std::string&) { return std::make_unique<FakeInstrument>(wire); });
    EXPECT_THROW(manager.openResource("ASRL300::INSTR"), std::runtime_error);
    EXPECT_FALSE(guard->attached());
}

TEST(PortChoice, EveryWayToNameAPort) {
    serial::ComNames& names = serial::ComNames::instance();
    const int pts = names.numberFor("/dev/pts/91");
    const std::string ptsCom = "COM" + std::to_string(pts);
    const serial::PortListing listing{
        {"/dev/ttyS0", serial::portDescription("", "/dev/ttyS0", 1)},
        {"/dev/pts/91", serial::portDescription("Varnholt SMU simulator", "/dev/pts/91", pts)},
        {"/dev/ttyUSB0", serial::portDescription("FT232R USB UART", "/dev/ttyUSB0", 100)},
        {"/dev/ttyUSB1", serial::portDescription("FT232R USB UART", "/dev/ttyUSB1", 101)},
    };
    const struct {
        std::string given;
        std::string com;     // empty: refused
        std::string refusal; // part of the reason
    } cases[] = {
        {"Varnholt SMU simulator", ptsCom, ""},
        {listing[1].description, ptsCom, ""},
        {"ASRL" + std::to_string(pts) + "::INSTR", ptsCom, ""},
        {"asrl1::instr", "COM1", ""},
        {"COM100", "COM100", ""},
        {"/dev/ttyS0", "COM1", ""},
        {"FT232R USB UART", "", "more than one port"},
        {"Varnholt MCU simulator", "", "no port is listed as"},
        {"Varnholt", "", "no port is listed as"},
        {"/dev/no-such-tty", "", "no such device"},
        {"ASRL999::INSTR", "", "no port is known as COM999"},
        {"", "", "empty"},
    };
    for (const auto& c : cases) {
        try {
            const ChosenPort chosen = choosePort(c.given, listing);
            EXPECT_EQ(chosen.comName, c.com) << c.given;
            EXPECT_FALSE(chosen.device.empty()) << c.given;
        } catch (const PortChoiceError& e) {
            EXPECT_TRUE(c.com.empty()) << c.given << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}
