#pragma once
// The MCU data list of one frame, as `signalComData` carries it: 32 numbers, integers
// except values 6 to 9, 16, 17, 21 and 22, which are doubles (the word divided by 10).
#include "mcuFrame.h"

#include <QVariantList>

namespace mcu {

QVariantList dataList(const FrameWords& frame);
// The same into `list`, in place: once it holds 32 values and is not shared, refilling it
// allocates nothing (ints and doubles live inside their QVariant).
void fillDataList(const FrameWords& frame, QVariantList& list);

} // namespace mcu
