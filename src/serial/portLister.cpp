#include "portLister.h"

#include "comNames.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

std::string virtualPortDirectory() {
    return "/tmp/varnholt-ports-" + std::to_string(::getuid());
}

std::string portDescription(const std::string& description, const std::string& systemLocation,
                            int comNumber) {
    static const std::regex comName("COM(?=[0-9])");
    std::string text = std::regex_replace(description.empty() ? std::string("Serial port") : description,
                                          comName, "COM ");
    text += " - " + systemLocation;
    if (comNumber > 0)
        text += " (COM" + std::to_string(comNumber) + ")";
    return text;
}

SystemPortLister::SystemPortLister(std::string virtualDir, std::string devDir)
    : virtualDir_(std::move(virtualDir)), devDir_(std::move(devDir)) {}

namespace {

// The live virtual ports of dir: links to character devices, sorted by link name.
std::vector<std::pair<std::string, std::string>> virtualPorts(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> ports; // (link name, device)
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return ports;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        char resolved[PATH_MAX];
        const std::string link = dir + "/" + name;
        if (!::realpath(link.c_str(), resolved))
            continue;
        struct stat st {};
        if (::stat(resolved, &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        ports.emplace_back(name, resolved);
    }
    ::closedir(d);
    std::sort(ports.begin(), ports.end());
    return ports;
}

// Names of the serial-capable device nodes: a port that comes or goes adds or removes one.
std::string deviceFingerprint(const std::string& devDir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(devDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("tty", 0) == 0 || name.rfind("rfcomm", 0) == 0)
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += n + '\n';
    return out;
}

} // namespace

PortListing SystemPortLister::listPorts() {
    const auto virtuals = virtualPorts(virtualDir_);
    std::string fingerprint = deviceFingerprint(devDir_);
    for (const auto& [name, device] : virtuals)
        fingerprint += name + '\t' + device + '\n';
    if (listed_ && fingerprint == fingerprint_)
        return listing_;

    PortListing listing;
    ComNames& names = ComNames::instance();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string location = info.systemLocation().toStdString();
        listing.push_back({location, portDescription(info.description().toStdString(), location,
                                                     names.numberFor(location))});
    }
    for (const auto& [name, target] : virtuals) {
        // A lambda may not capture a structured binding (C++17): name it first.
        const std::string& device = target;
        if (std::any_of(listing.begin(), listing.end(),
                        [&](const PortRecord& r) { return r.systemLocation == device; }))
            continue;
        listing.push_back({device, portDescription(name, device, names.numberFor(device))});
    }
    fingerprint_ = std::move(fingerprint);
    listing_ = listing;
    listed_ = true;
    return listing;
}
