#pragma once
// The MCU data frame as the link carries it: 32 signed 16-bit words, big-endian on the wire,
// each frame ended by the sync word. Eight of the values are percentages that the MCU sends
// in tenths. Qt-free, shared by the decoder, the log and the simulator.
#include <array>
#include <cstdint>

namespace mcu {

constexpr int frameWords = 32;
// Ends every frame; on the wire the two bytes 0x5A 0x5A ("ZZ").
constexpr std::uint16_t syncWord = 0x5A5A;
constexpr std::uint8_t syncByte = 0x5A;

// One frame as received, short frames filled with zeros.
using FrameWords = std::array<std::int16_t, frameWords>;

// Values 6 to 9, 16, 17, 21 and 22 are tenths of a percent, shown and logged divided by 10.
constexpr bool isScaled(int index) {
    return (index >= 6 && index <= 9) || index == 16 || index == 17 || index == 21 || index == 22;
}

// Words by name: the gauge's three state-of-charge figures, in tenths of a percent.
constexpr int nomSocWord = 6;
constexpr int cusSocWord = 7;
constexpr int smoothSocWord = 8;

// The quantity of each value, as the McuData log names its columns B to AG.
extern const std::array<const char*, frameWords> valueNames;

} // namespace mcu
