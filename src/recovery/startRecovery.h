#pragma once
// The recovery a program runs at its start: the log folder first, then the fallback folder
// when one exists (its reports marked as elsewhere), each after removing what a killed save or
// journal creation left there. The window runs it in a thread of its own (app::RecoveryRunner);
// the headless runner before it opens any port. Qt-free; one caller at a time.
#include "journalRecovery.h"

#include <functional>
#include <string>
#include <vector>

namespace recovery {

// `folder`: the log folder ("" the working directory); `stop` is asked between journals.
std::vector<RecoveryReport> recoverAtStart(const std::string& folder, const std::function<bool()>& stop = {});

} // namespace recovery
