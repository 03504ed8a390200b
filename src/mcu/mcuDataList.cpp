#include "mcuDataList.h"

namespace mcu {

QVariantList dataList(const FrameWords& frame) {
    QVariantList list;
    list.reserve(frameWords);
    for (int k = 0; k < frameWords; ++k) {
        const int word = frame[std::size_t(k)];
        if (isScaled(k))
            list.append(word / 10.0);
        else
            list.append(word);
    }
    return list;
}

} // namespace mcu
