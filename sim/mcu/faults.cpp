#include "faults.h"

namespace mcusim {

namespace {
struct Named {
    Fault fault;
    const char* name;
};
constexpr Named names[] = {
    {Fault::None, "none"},
    {Fault::MidFrame, "mid-frame"},
    {Fault::OddOffset, "odd-offset"},
    {Fault::SyncInFrame, "sync-in-frame"},
    {Fault::LostByte, "lost-byte"},
    {Fault::Garbage, "garbage"},
    {Fault::LongFrame, "long-frame"},
    {Fault::HangupAfter, "hangup-after"},
};
} // namespace

// Odd in count, with a lone 0x5A that must not pass for a sync pair.
const std::vector<std::uint8_t> garbageBytes = {0x13, 0x5A, 0xA5, 0x00, 0xFF};

std::optional<Fault> faultFromName(const std::string& name) {
    for (const Named& n : names)
        if (name == n.name)
            return n.fault;
    return std::nullopt;
}

std::string faultName(Fault fault) {
    for (const Named& n : names)
        if (fault == n.fault)
            return n.name;
    return "none";
}

std::vector<std::uint8_t> encodeFrame(const std::vector<std::int16_t>& words) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * words.size() + 2);
    for (std::int16_t w : words) {
        const auto u = std::uint16_t(w);
        bytes.push_back(std::uint8_t(u >> 8));
        bytes.push_back(std::uint8_t(u & 0xFF));
    }
    bytes.push_back(0x5A);
    bytes.push_back(0x5A);
    return bytes;
}

} // namespace mcusim
