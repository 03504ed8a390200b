#include "logParts.h"

#include <sys/stat.h>

namespace common {

const char* const logExtension = ".xlsx";

namespace {

const std::string extension = logExtension;
const std::string partTag = "-part";
// Far more parts than any log has (an hour at the full line rate takes about 7).
constexpr int maxPart = 1000000;

bool endsWithExtension(const std::string& path) {
    return path.size() > extension.size() &&
           path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string logPartStem(const std::string& logStem, int part) {
    return part <= 1 ? logStem : logStem + partTag + std::to_string(part);
}

LogPart logPartOf(const std::string& path) {
    if (!endsWithExtension(path))
        return {path, 1};
    const std::string stem = path.substr(0, path.size() - extension.size());
    // "-partN" with N written as the writers write it: 2 or more, no leading zero.
    const std::size_t tag = stem.rfind(partTag);
    if (tag == std::string::npos || tag == 0)
        return {stem, 1};
    const std::string digits = stem.substr(tag + partTag.size());
    if (digits.empty() || digits.size() > 7 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return {stem, 1};
    const int part = std::stoi(digits);
    if (part < 2 || part > maxPart)
        return {stem, 1};
    return {stem.substr(0, tag), part};
}

std::vector<std::string> logFiles(const std::string& path) {
    if (!endsWithExtension(path))
        return {path};
    const LogPart named = logPartOf(path);
    std::vector<std::string> files{logPartStem(named.logStem, 1) + extension};
    for (int part = 2; part <= maxPart; ++part) {
        const std::string file = logPartStem(named.logStem, part) + extension;
        if (!isRegularFile(file))
            break;
        files.push_back(file);
    }
    return files;
}

} // namespace common
