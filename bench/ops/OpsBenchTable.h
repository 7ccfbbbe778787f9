// What ops_bench and ops_port_bench share: the operations measured, the floor
// each is held against, and the table. The two differ only in where the unit
// is: ops_bench starts the simulated unit in-process on a pseudo-terminal,
// ops_port_bench talks to an external one over a COM port.
//
// Floor = the operation's prescribed pauses + every character sent and
// received, at one character time each (19200 baud, 10 bits, about 0.52 ms).
// Ratio = measured / floor, for the median run and for the best run. Both the
// unit and the program wait on timers, so a busy machine only ever adds
// time: the best run shows what the code costs, the median what a user would
// see on this machine now.
#pragma once

#include "support/OpsFakes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx {
class TagSession;
struct FormState;
} // namespace qx

namespace qx::bench {

struct Scenario {
    std::string name;
    int pausesMs; // the two pauses around the reset after writing
    std::function<void(FormState&)> setup;
    std::function<void(TagSession&)> run;
};

// The two reads, then every write operation's plan, once as it is and once
// more with its check box ticked where it has one.
std::vector<Scenario> Scenarios();

struct Sample {
    double measuredMs;
    double floorMs;
    std::uint64_t chars;
};

double CharTimeMs();

// The sample of one run that took measuredMs and moved chars characters.
Sample MakeSample(const Scenario& s, double measuredMs, std::uint64_t chars);

// Exits with a message unless the journal shows exactly one event, and not
// a failure: a figure for an operation that failed would be meaningless.
void RequireSuccess(const Scenario& s, const test::Journal& journal);

struct Options {
    int runs = 7; // runs per operation after one warm-up
    int port = 0; // N of "COM" + N, for the bench that talks to a port
};

// --runs N, and --port N where takesPort; anything else (or no port where
// one is taken) prints usage and exits.
Options ParseOptions(int argc, char** argv, bool takesPort);

// Prints the heading, then one line per scenario from measure(scenario, runs),
// which makes one warm-up run and returns `runs` samples, then the verdict.
void PrintTable(const std::string& against, int runs,
                const std::function<std::vector<Sample>(const Scenario&, int)>& measure);

} // namespace qx::bench
