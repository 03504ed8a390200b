#include "mcuSimulator.h"

#include <algorithm>
#include <cmath>

namespace mcusim {

namespace {
std::int16_t word(double value) {
    return std::int16_t(std::clamp(std::lround(value), -32768L, 32767L));
}
std::int16_t tenths(double fraction) {
    return word(std::clamp(fraction, 0.0, 1.0) * 1000.0);
}
constexpr double emptySoc = 0.03; // AbsEmptySOC
constexpr double fullSoc = 0.995; // AbsFullSOC
} // namespace

McuSimulator::McuSimulator(SimOptions options)
    : options_(options), avgVoltage_mV_(cell_.ocv_mV()) {}

void McuSimulator::beginSession() {
    startFaultDue_ = options_.fault == Fault::MidFrame || options_.fault == Fault::OddOffset;
}

std::vector<std::int16_t> McuSimulator::frameValues(long counter) const {
    const ReceivedRecord* replay = records_.empty() ? nullptr : &records_.back();
    const double current = replay ? replay->icell_mA : current_mA_;
    const double voltage = replay ? replay->vcell_mV : cell_.terminal_mV(current);
    const double temperature = replay ? replay->tcell_C : cell_.temperature_C();
    const double soc = cell_.soc();
    const double cusSoc = (soc - emptySoc) / (fullSoc - emptySoc);
    const double cusFull_mAh = cell_.capacity_mAh() * (fullSoc - emptySoc);

    std::vector<std::int16_t> w(32, 0);
    w[0] = std::int16_t(counter & 0x7FFF); // counts up, 0 after 32767
    w[1] = word(voltage);
    w[2] = word(current);
    w[3] = word(avgVoltage_mV_);
    w[4] = word(avgCurrent_mA_);
    w[5] = word(temperature);
    w[6] = tenths(soc);                                       // NomSOC
    w[7] = tenths(cusSoc);                                    // CusSOC
    w[8] = tenths(std::round(cusSoc * 100.0) / 100.0);        // SmoothSOC: whole percents
    w[9] = 985;                                               // SOH 98.5 %
    w[10] = word(cell_.capacity_mAh());                       // NomFuCap
    w[11] = word(cusFull_mAh);                                // CusFuCap
    w[12] = word(soc * cell_.capacity_mAh());                 // NomRemCap
    w[13] = word(std::clamp(cusSoc, 0.0, 1.0) * cusFull_mAh); // CusRemCap
    w[14] = word(cell_.capacity_mAh());                       // RawNomFuCap
    w[15] = word(cell_.ocv_mV());                             // CaliOCV
    w[16] = tenths(emptySoc);                                 // AbsEmptySOC
    w[17] = tenths(fullSoc);                                  // AbsFullSOC
    w[18] = std::int16_t(soc < 0.1 ? 1 : 0);                  // EmptyMatrixCount
    w[19] = std::int16_t(soc > 0.9 ? 1 : 0);                  // FullMatrixCount
    w[20] = word(cell_.deltaCharge_mAh());                    // DeltaCap
    w[21] = word(cell_.deltaCharge_mAh() / cell_.capacity_mAh() * 1000.0); // DeltaSOC, may be < 0
    w[22] = tenths(soc);                                                   // CaliSOC
    w[23] = 12;                                                            // DHGCycles
    w[24] = std::int16_t((voltage < 3300 ? 1 : 0) | (temperature > 60 ? 2 : 0)); // WarnFlags
    w[25] = 1;                                                           // SysState: running
    w[26] = std::int16_t(current > 0 ? 1 : current < 0 ? 2 : 0);         // BattState
    w[27] = std::int16_t(std::min<std::size_t>(records_.size(), 32767)); // CusData1: records seen
    return w;
}

std::vector<std::uint8_t> McuSimulator::nextFrame() {
    if (finished())
        return {};
    const long k = framesSent_;
    const double dt = 1.0 / std::max(options_.rate_Hz, 1e-3);
    const ReceivedRecord* replay = records_.empty() ? nullptr : &records_.back();
    current_mA_ = replay ? replay->icell_mA : loadCurrent_mA(time_s_);
    cell_.step(dt, current_mA_);
    time_s_ += dt;
    const double voltage = replay ? replay->vcell_mV : cell_.terminal_mV(current_mA_);
    avgVoltage_mV_ += (voltage - avgVoltage_mV_) * 0.1;
    avgCurrent_mA_ += (current_mA_ - avgCurrent_mA_) * 0.1;

    lastWords_ = frameValues(k);
    if (!replay && frameHook_)
        frameHook_(lastWords_);
    std::vector<std::int16_t> words = lastWords_;
    if (k == options_.faultFrame) {
        if (options_.fault == Fault::SyncInFrame)
            words[syncWordIndex] = std::int16_t(0x5A5A);
        if (options_.fault == Fault::LongFrame)
            for (int extra = 32; extra < longFrameWords; ++extra)
                words.push_back(std::int16_t(1000 + extra));
    }
    std::vector<std::uint8_t> bytes = encodeFrame(words);
    if (k == options_.faultFrame) {
        if (options_.fault == Fault::LostByte)
            bytes.erase(bytes.begin() + long(lostByteOffset));
        if (options_.fault == Fault::Garbage)
            bytes.insert(bytes.end(), garbageBytes.begin(), garbageBytes.end());
    }
    if (startFaultDue_) {
        startFaultDue_ = false;
        const std::size_t skip = options_.fault == Fault::MidFrame ? midFrameOffset : oddOffset;
        bytes.erase(bytes.begin(), bytes.begin() + long(skip));
    }
    ++framesSent_;
    return bytes;
}

std::vector<ReceivedRecord> McuSimulator::receive(const std::uint8_t* data, std::size_t size) {
    std::vector<ReceivedRecord> done = parser_.feed(data, size);
    for (ReceivedRecord& r : done) {
        r.framesSentBefore = framesSent_;
        records_.push_back(r);
    }
    return done;
}

} // namespace mcusim
