#include "portLister.h"

#include "comNames.h"
#include "deviceWatch.h"
#include "logging.h"
#include "publishedTerminal.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <map>
#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace serial {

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

namespace {
// The folders of the device watch, in this order.
constexpr std::size_t terminalsFolder = 1;

// Whether `refusal` of `folder` is news to this process and so to be told: both workers list
// the same folder, and a refusal is told once, not once by each lister. Any thread.
bool refusalIsNews(const std::string& folder, const std::string& refusal) {
    static std::mutex lock;
    static std::map<std::string, std::string> lastTold; // by folder; guarded by lock
    std::lock_guard<std::mutex> guard(lock);
    std::string& last = lastTold[folder];
    const bool news = !refusal.empty() && refusal != last;
    last = refusal;
    return news;
}
} // namespace

SystemPortLister::SystemPortLister(std::string virtualDir, std::string devDir)
    : virtualDir_(std::move(virtualDir)), devDir_(std::move(devDir)) {
    using Kind = platform::DeviceWatch::Kind;
    watch_ = std::make_unique<platform::DeviceWatch>(std::vector<platform::DeviceWatch::Folder>{
        {devDir_, Kind::Devices}, {"/dev/pts", Kind::Terminals}, {virtualDir_, Kind::Links}});
}

SystemPortLister::~SystemPortLister() = default;

std::optional<PortLister::ChangeWait> SystemPortLister::changeWait() {
    if (!watch_->working())
        return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    if (now < restUntil_)
        return ChangeWait{-1, std::chrono::ceil<std::chrono::milliseconds>(restUntil_ - now)};
    if (terminalsPaused_)
        return ChangeWait{watch_->fd(), std::max(std::chrono::milliseconds(0),
                                                 std::chrono::ceil<std::chrono::milliseconds>(
                                                     terminalsPausedUntil_ - now))};
    return ChangeWait{watch_->fd(), std::chrono::milliseconds(-1)};
}

void SystemPortLister::takeChanges() {
    const auto now = std::chrono::steady_clock::now();
    if (now < restUntil_)
        return;
    if (terminalsPaused_ && now >= terminalsPausedUntil_) {
        // A terminal of a link made by hand that closed during the pause was not seen: look
        // whether each is still the node it was (a closed one is gone or made anew).
        terminalsPaused_ = false;
        watch_->setWatching(terminalsFolder, watchTerminals_);
        for (const auto& [terminal, made] : handMadeTerminals_) {
            struct stat st {};
            const bool same = ::stat(terminal.c_str(), &st) == 0 &&
                              st.st_ctim.tv_sec == made.tv_sec && st.st_ctim.tv_nsec == made.tv_nsec;
            changed_ = changed_ || !same;
        }
    }
    terminalsGone_.clear();
    bool changed = watch_->takeEvents(&terminalsGone_);
    // A terminal that closes changes the lists only when a listed virtual port led to it.
    bool ours = false;
    for (const std::string& name : terminalsGone_)
        for (const PortRecord& r : listing_)
            ours = ours || r.systemLocation == "/dev/pts/" + name;
    if (!terminalsGone_.empty() && !ours) {
        // Other programs' terminals: on a machine that opens and closes them all the time,
        // stop looking for a while rather than wake for each.
        terminalsPaused_ = true;
        terminalsPausedUntil_ = now + terminalsPause;
        watch_->setWatching(terminalsFolder, false);
    }
    changed = changed || ours;
    changed_ = changed_ || changed;
    // After a change the watch rests a while, so a burst of events costs one listing.
    if (changed)
        restUntil_ = now + changeRest;
}

bool SystemPortLister::mayHaveChanged() {
    return !watch_->working() || changed_ || !listed_;
}

PortListing SystemPortLister::listPorts() {
    changed_ = false;
    std::string refusal;
    const std::vector<platform::PublishedLink> virtuals = platform::livePublishedLinks(virtualDir_, &refusal);
    if (refusal != refusal_ && refusalIsNews(virtualDir_, refusal))
        qCWarning(common::lcSerial, "listing no virtual ports: refused the folder %s: %s", virtualDir_.c_str(),
                  refusal.c_str());
    refusal_ = std::move(refusal);
    std::string devices;
    for (const std::string& name : platform::serialDeviceNames(devDir_))
        devices += name + '\n';
    std::string fingerprint = devices;
    for (const platform::PublishedLink& link : virtuals)
        fingerprint += link.name + '\t' + link.terminal + '\n';
    handMadeTerminals_.clear();
    for (const platform::PublishedLink& link : virtuals) {
        struct stat st {};
        if (!link.locked && ::stat(link.terminal.c_str(), &st) == 0)
            handMadeTerminals_.emplace_back(link.terminal, st.st_ctim);
    }
    watchTerminals_ = !handMadeTerminals_.empty();
    // A published port goes with its publisher's lock, which the link folder's watch sees;
    // only a link made by hand goes with nothing but its terminal. So /dev/pts, where every
    // program's terminals come and go, is watched only while such a link is listed.
    watch_->setWatching(terminalsFolder, watchTerminals_ && !terminalsPaused_);
    if (listed_ && fingerprint == fingerprint_)
        return listing_;

    ComNames& names = ComNames::instance();
    // The machine's ports (udev, the costly part) only when its device nodes changed: a
    // virtual port that comes or goes costs a folder listing.
    if (!listed_ || devices != devicesFingerprint_) {
        machinePorts_.clear();
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            const std::string location = info.systemLocation().toStdString();
            // QSerialPortInfo never lists a pseudo-terminal; virtual ports come only from links.
            machinePorts_.push_back({location, portDescription(info.description().toStdString(),
                                                               location, names.numberFor(location))});
        }
        devicesFingerprint_ = devices;
    }
    PortListing listing = machinePorts_;
    // Two live links to one terminal are one port under two names: each is listed, both with
    // the port's one COM name.
    for (const platform::PublishedLink& link : virtuals)
        listing.push_back(
            {link.terminal, portDescription(link.name, link.terminal, names.numberFor(link.terminal))});
    fingerprint_ = std::move(fingerprint);
    listing_ = listing;
    listed_ = true;
    return listing;
}

} // namespace serial
