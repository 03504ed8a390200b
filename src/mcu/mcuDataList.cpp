#include "mcuDataList.h"

namespace mcu {

QVariantList dataList(const FrameWords& frame) {
    QVariantList list;
    fillDataList(frame, list);
    return list;
}

void fillDataList(const FrameWords& frame, QVariantList& list) {
    if (list.size() != frameWords) {
        list.clear();
        list.reserve(frameWords);
        for (int k = 0; k < frameWords; ++k)
            list.append(QVariant());
    }
    for (int k = 0; k < frameWords; ++k) {
        const int word = frame[std::size_t(k)];
        QVariant& value = list[k];
        if (isScaled(k))
            value.setValue(word / 10.0);
        else
            value.setValue(word);
    }
}

} // namespace mcu
