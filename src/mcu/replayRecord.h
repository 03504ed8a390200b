#pragma once
// The replay record, PC to MCU: 0x5A 0x5A, then cell voltage (mV) and current (mA) as signed
// 16-bit little-endian, then temperature (degC) as signed 8-bit. Note the byte order is the
// opposite of the frames'.
#include <array>
#include <cstdint>

namespace mcu {

constexpr int replayRecordSize = 7;

// One run file row as the replay sends it: `Vcell`, `Icell`, `Tcell`.
struct ReplayRecord {
    std::int16_t vcell_mV = 0;
    std::int16_t icell_mA = 0;
    std::int8_t tcell_C = 0;

    bool operator==(const ReplayRecord& o) const {
        return vcell_mV == o.vcell_mV && icell_mA == o.icell_mA && tcell_C == o.tcell_C;
    }
};

std::array<std::uint8_t, replayRecordSize> encodeReplayRecord(const ReplayRecord& record);

} // namespace mcu
