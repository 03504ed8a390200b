#include "portChoice.h"

#include "comNames.h"
#include "portName.h"
#include "resourceManager.h"

#include <climits>
#include <cstdlib>
#include <vector>

namespace runner {

namespace {
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

ChosenPort byNumber(int number, const std::string& given) {
    const std::string device = serial::ComNames::instance().deviceFor(number);
    if (device.empty())
        throw PortChoiceError("no port is known as COM" + std::to_string(number) + " (from \"" + given + "\")");
    return {"COM" + std::to_string(number), device};
}

std::string listed(const serial::PortListing& listing) {
    if (listing.empty())
        return " (no port is listed)";
    std::string text = "; the ports listed:";
    for (const serial::PortRecord& r : listing)
        text += "\n  " + r.description;
    return text;
}
} // namespace

ChosenPort choosePort(const std::string& given, const serial::PortListing& listing) {
    if (given.empty())
        throw PortChoiceError("an empty port name");
    if (const int number = visa::serialResourceNumber(given); number > 0)
        return byNumber(number, given);
    if (given.front() == '/') {
        const std::string device = realPath(given);
        if (device.empty())
            throw PortChoiceError("no such device: " + given);
        const int number = serial::ComNames::instance().numberFor(device);
        if (number <= 0)
            throw PortChoiceError("no COM number is left for " + device);
        return {"COM" + std::to_string(number), device};
    }
    const QString text = QString::fromStdString(given);
    if (serial::comNumber(text) > 0 && serial::portNameFromText(text) == text)
        return byNumber(serial::comNumber(text), given);

    std::vector<const serial::PortRecord*> matches;
    for (const serial::PortRecord& r : listing)
        if (r.description == given || r.description.rfind(given + " - ", 0) == 0)
            matches.push_back(&r);
    if (matches.empty())
        throw PortChoiceError("no port is listed as \"" + given + "\"" + listed(listing));
    if (matches.size() > 1)
        throw PortChoiceError("\"" + given + "\" names more than one port" + listed(listing));
    const QString name = serial::portNameFromText(QString::fromStdString(matches.front()->description));
    if (name.isEmpty())
        throw PortChoiceError("the port \"" + matches.front()->description + "\" has no COM name");
    return byNumber(serial::comNumber(name), given);
}

} // namespace runner
