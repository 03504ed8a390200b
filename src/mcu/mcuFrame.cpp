#include "mcuFrame.h"

namespace mcu {

const std::array<const char*, frameWords> valueNames = {
    "Counter",       "VCELL(mV)",      "ICELL(mA)",      "AvgVCELL(mV)",     "AvgICELL(mA)",
    "TCELL(C)",      "NomSOC(%)",      "CusSOC(%)",      "SmoothSOC(%)",     "SOH(%)",
    "NomFuCap(mAh)", "CusFuCap(mAh)",  "NomRemCap(mAh)", "CusRemCap(mAh)",   "RawNomFuCap(mAh)",
    "CaliOCV(mV)",   "AbsEmptySOC(%)", "AbsFullSOC(%)",  "EmptyMatrixCount", "FullMatrixCount",
    "DeltaCap(mAh)", "DeltaSOC(%)",    "CaliSOC(%)",     "DHGCycles",        "WarnFlags",
    "SysState",      "BattState",      "CusData1",       "CusData2",         "CusData3",
    "CusData4",      "CusData5",
};

} // namespace mcu
