// What the tests of a batch of new tubes share: the template they tag with.
#pragma once

#include "OpsRig.h"
#include "quendrix/session/TubeBatch.h"

#include <optional>

namespace qx::test {

// FormRecord's tube fields with the letter B, from `first` on, `count` tubes
// or no end.
inline BatchSettings BatchOf(std::int64_t first, std::optional<int> count = std::nullopt) {
    BatchSettings settings;
    settings.tube = FormRecord();
    settings.tube.TubeLetter = "B";
    settings.firstNumber = first;
    settings.count = count;
    return settings;
}

} // namespace qx::test
