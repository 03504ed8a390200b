#pragma once
// The MCU data frame as the link carries it: 32 signed 16-bit words, big-endian on the wire,
// each frame ended by the sync word. Eight of the values are percentages that the MCU sends
// in tenths. Qt-free, shared by the decoder, the log and the simulator.
#include <array>
#include <cstddef>
#include <cstdint>

namespace mcu {

constexpr int frameWords = 32;
// Ends every frame; on the wire the two bytes 0x5A 0x5A ("ZZ").
constexpr std::uint16_t syncWord = 0x5A5A;
constexpr std::uint8_t syncByte = 0x5A;

// One frame as received, short frames filled with zeros.
using FrameWords = std::array<std::int16_t, frameWords>;

// The words of a frame by name: each one's index in FrameWords, in the order of valueNames.
namespace word {
constexpr std::size_t counter = 0; // counts frames, modulo counterModulus
constexpr std::size_t vcell = 1;
constexpr std::size_t icell = 2;
constexpr std::size_t avgVcell = 3;
constexpr std::size_t avgIcell = 4;
constexpr std::size_t tcell = 5;
constexpr std::size_t nomSoc = 6;
constexpr std::size_t cusSoc = 7;
constexpr std::size_t smoothSoc = 8;
constexpr std::size_t soh = 9;
constexpr std::size_t nomFullCap = 10;
constexpr std::size_t cusFullCap = 11;
constexpr std::size_t nomRemCap = 12;
constexpr std::size_t cusRemCap = 13;
constexpr std::size_t rawNomFullCap = 14;
constexpr std::size_t caliOcv = 15;
constexpr std::size_t absEmptySoc = 16;
constexpr std::size_t absFullSoc = 17;
constexpr std::size_t emptyMatrixCount = 18;
constexpr std::size_t fullMatrixCount = 19;
constexpr std::size_t deltaCap = 20;
constexpr std::size_t deltaSoc = 21;
constexpr std::size_t caliSoc = 22;
constexpr std::size_t dhgCycles = 23;
constexpr std::size_t warnFlags = 24;
constexpr std::size_t sysState = 25;
constexpr std::size_t battState = 26;
constexpr std::size_t cusData1 = 27;
constexpr std::size_t cusData2 = 28;
constexpr std::size_t cusData3 = 29;
constexpr std::size_t cusData4 = 30;
constexpr std::size_t cusData5 = 31;
} // namespace word

// The Counter word counts frames modulo this.
constexpr int counterModulus = 32768;

// Values 6 to 9, 16, 17, 21 and 22 are tenths of a percent, shown and logged divided by 10.
constexpr bool isScaled(int index) {
    return (index >= int(word::nomSoc) && index <= int(word::soh)) || index == int(word::absEmptySoc) ||
           index == int(word::absFullSoc) || index == int(word::deltaSoc) || index == int(word::caliSoc);
}

// The quantity of each value, as the McuData log names its columns B to AG.
extern const std::array<const char*, frameWords> valueNames;

} // namespace mcu
