// A blank tag added to the simulated unit through its control language, as
// the batch tests and the batch benchmark place their tubes.
#pragma once

#include "quendrix/sim/ControlChannel.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace qx::test {

// A tag with cleared tube and sample blocks and the TAG ID of serial
// `serial` of 30 May 2007 ("20070530-" and the serial in four hexadecimal
// digits); returns its id. Throws when the unit refuses it.
inline std::string AddBlankTag(sim::ControlInterpreter& control, int serial) {
    char id[9];
    std::snprintf(id, sizeof id, "0A92%04X", serial & 0xFFFF);
    const auto r = control.Execute(std::string("add 0000019A FEEFFE00 ") + id +
                                   " 00000000 00000000 00000000 00000000 00000000 00000000 "
                                   "00000000 00000000 00000000 00000000 00000000");
    if (!r.ok)
        throw std::runtime_error("the simulated unit refused a tag: " + r.error);
    return r.output.substr(0, 8);
}

} // namespace qx::test
