#include "runFiles.h"

#include "logParts.h"

#include <dirent.h>

namespace runner {

std::set<std::string> folderNames(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.insert(entry->d_name);
    ::closedir(dir);
    return names;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> newFiles(const std::string& folder, const std::set<std::string>& before,
                                  const std::string& kind, const std::string& extension) {
    std::vector<std::string> found;
    for (const std::string& name : folderNames(folder)) {
        if (before.count(name) || name.find(kind) == std::string::npos || name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        if (extension == common::logExtension && common::logPartOf(name).part != 1)
            continue;
        found.push_back(inFolder(folder, name));
    }
    return found;
}

} // namespace runner
