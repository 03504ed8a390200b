#include "overlayAlignment.h"

namespace viewer {

const char* alignmentName(CompareAlignment alignment) {
    return alignment == CompareAlignment::Start ? "start" : "full point";
}

std::optional<double> recordStart_ms(const Recording& recording) {
    for (Source s : {Source::Sm, Source::Mcu})
        if (!recording.times(s).empty())
            return recording.times(s).front();
    return {};
}

OverlayShift alignOverlay(const Recording& shown, const CompareRecord& compared,
                          CompareAlignment alignment) {
    OverlayShift out;
    if (alignment == CompareAlignment::Start) {
        const std::optional<double> at = recordStart_ms(shown);
        const std::optional<double> from = recordStart_ms(compared.recording);
        if (!at) {
            out.why = "the record shown has no rows to align to";
            out.waitsForShown = true;
        } else if (!from) {
            out.why = "the compared record has no rows";
        } else {
            out.shift_ms = *at - *from;
        }
        return out;
    }
    if (!compared.full_ms) {
        out.why = "the compared record has no full point (" + compared.noFull + ")";
        return out;
    }
    std::string why;
    const std::optional<double> at = fullPointOf(shown, &why);
    if (!at) {
        out.why = "the record shown has no full point (" + why + ")";
        out.waitsForShown = true;
        return out;
    }
    out.shift_ms = *at - *compared.full_ms;
    return out;
}

} // namespace viewer
