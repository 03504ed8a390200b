#include "resourceManager.h"

#include "comNames.h"
#include "letterCase.h"
#include "serialInstrument.h"
#include "visaError.h"

#include <string_view>

using namespace serial;

namespace visa {

int serialResourceNumber(const std::string& resource) {
    // VISA resource names are case-insensitive: "asrl3::instr" is ASRL3::INSTR.
    const std::string_view text = resource, head = "ASRL", tail = "::INSTR";
    if (text.size() <= head.size() + tail.size() ||
        !common::sameLetters(text.substr(0, head.size()), head) ||
        !common::sameLetters(text.substr(text.size() - tail.size()), tail))
        return 0;
    const std::string_view digits =
        text.substr(head.size(), text.size() - head.size() - tail.size());
    if (digits.size() > 6)
        return 0;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::unique_ptr<Instrument> ResourceManager::openResource(const std::string& resource) {
    const int number = serialResourceNumber(resource);
    if (number <= 0)
        throw VisaError("not a serial instrument resource: " + resource);
    const std::string device = ComNames::instance().deviceFor(number);
    if (device.empty())
        throw VisaError("no serial device is known as COM" + std::to_string(number));
    return std::make_unique<SerialInstrument>(device);
}

} // namespace visa
