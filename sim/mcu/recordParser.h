#pragma once
// The simulated MCU's side of the replay: 7-byte records (0x5A 0x5A, voltage and current as
// signed 16-bit little-endian, temperature as signed 8-bit) cut out of the received bytes.
// Bytes before a 0x5A 0x5A pair are skipped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mcusim {

struct ReceivedRecord {
    std::array<std::uint8_t, 7> bytes{};
    std::int16_t vcell_mV = 0;
    std::int16_t icell_mA = 0;
    std::int8_t tcell_C = 0;
    long framesSentBefore = 0; // frames the simulator had sent when the record was complete
};

class RecordParser {
public:
    // Complete records in the bytes so far; a record split across calls is kept.
    std::vector<ReceivedRecord> feed(const std::uint8_t* data, std::size_t size);
    std::size_t skippedBytes() const { return skipped_; }

private:
    std::array<std::uint8_t, 7> partial_{};
    std::size_t have_ = 0;
    std::size_t skipped_ = 0;
};

} // namespace mcusim
