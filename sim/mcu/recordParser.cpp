#include "recordParser.h"

namespace mcusim {

std::vector<ReceivedRecord> RecordParser::feed(const std::uint8_t* data, std::size_t size) {
    std::vector<ReceivedRecord> out;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (have_ < 2 && b != 0x5A) {
            skipped_ += have_ + 1;
            have_ = 0;
            continue;
        }
        partial_[have_++] = b;
        if (have_ < partial_.size())
            continue;
        ReceivedRecord r;
        r.bytes = partial_;
        r.vcell_mV = std::int16_t(std::uint16_t(partial_[2] | partial_[3] << 8));
        r.icell_mA = std::int16_t(std::uint16_t(partial_[4] | partial_[5] << 8));
        r.tcell_C = std::int8_t(partial_[6]);
        out.push_back(r);
        have_ = 0;
    }
    return out;
}

} // namespace mcusim
