#pragma once
// The files a run left in its folder: the folder's names before the run, and the logs that
// appeared since (the workers place their files themselves, common::placeNewFile, so a name
// may carry "-2"). Qt-free; main thread.
#include <set>
#include <string>
#include <vector>

namespace runner {

// The plain file names in `folder` ("" the working folder); empty when it cannot be read.
std::set<std::string> folderNames(const std::string& folder);

// The paths of the new files whose names contain `kind` ("-SmData", "-McuData") and end with
// `extension` (".xlsx", ".journal"), first parts only for workbooks, in name order.
std::vector<std::string> newFiles(const std::string& folder, const std::set<std::string>& before,
                                  const std::string& kind, const std::string& extension);

// `folder` joined with `name` ("" the working folder: the name alone).
std::string inFolder(const std::string& folder, const std::string& name);

} // namespace runner
