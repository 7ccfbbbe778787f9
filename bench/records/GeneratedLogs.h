// Five years of a busy lab's CSV logs, generated for the log benchmarks: two
// files a day with the quoting the program writes (commas, doubled quotes and
// line breaks in the comments) and, for the first three months, files of an
// earlier version (no header, quotes left undoubled). Also the clocks and the
// memory figures the benchmarks print.
#pragma once

#include <chrono>
#include <string>

namespace qx::bench {

using Clock = std::chrono::steady_clock;

// The tubes a generated set holds unless told otherwise.
inline constexpr int kTubes = 3000;

double Ms(Clock::duration d);
// A field of /proc/self/status in KiB ("VmHWM", "VmRSS").
long StatusKiB(const char* field);
// User and system CPU time of the process so far: on a busy machine it
// shows a scan's own cost, which the wall-clock time may not.
double CpuMs();
// Starts a new peak-memory measurement (Linux resets VmHWM to VmRSS).
void ResetPeak();
// The TAG ID of generated tube `tube`.
std::string TagIdOf(int tube);

struct Generated {
    int files = 0;
    long long rows = 0;
    long long bytes = 0;
};

// Writes `days` days of logs (base name "Tag", from 1 January 2021) holding
// `totalRows` rows of `tubes` tubes in all into `folder`, which must exist.
Generated Generate(const std::string& folder, int days, long long totalRows, int tubes = kTubes);

} // namespace qx::bench
