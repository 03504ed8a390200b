#include "replayRecord.h"

namespace mcu {

std::array<std::uint8_t, replayRecordSize> encodeReplayRecord(const ReplayRecord& record) {
    const auto v = std::uint16_t(record.vcell_mV);
    const auto i = std::uint16_t(record.icell_mA);
    return {0x5A,
            0x5A,
            std::uint8_t(v & 0xFF),
            std::uint8_t(v >> 8),
            std::uint8_t(i & 0xFF),
            std::uint8_t(i >> 8),
            std::uint8_t(record.tcell_C)};
}

} // namespace mcu
