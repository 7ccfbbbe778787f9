// Start-up time and peak memory of the program against a bare QMainWindow
// program built the same way, and the program's CPU use while idle.
//
//   bench_app_startup [RUNS] [IDLE_SECONDS]
//
// Both probes are copied into a fresh program folder, where the simulated
// unit publishes ports/COM1 and the example list files lie, so the program
// starts as a user's would. Runs alternate between the two programs. Time
// is measured from fork() to the first window exposed (one byte on fd 3);
// memory is the child's peak resident size (wait4). The platform is the
// one in QT_QPA_PLATFORM (offscreen when unset).
#include "quendrix/sim/UnitSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    double ms = 0;
    long maxRssKb = 0;
    bool ok = false;
};

fs::path SelfDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

pid_t Start(const fs::path& exe, int notifyFd, bool stay, bool text = false) {
    // Everything the child needs is made before fork(): the simulated unit's
    // thread runs in this process, so the child may only call exec-safe code.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    if (stay)
        env.emplace_back("QX_PROBE_STAY=1");
    if (text)
        env.emplace_back("QX_PROBE_TEXT=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string path = exe.string();
    char* const args[] = {const_cast<char*>(path.c_str()), nullptr};
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(notifyFd, 3);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execve(path.c_str(), args, envp.data());
        _exit(127);
    }
    close(devnull);
    return pid;
}

// Waits for the probe's byte; false on time-out or when the child ended first.
bool WaitShown(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1)
        return false;
    char c = 0;
    return read(fd, &c, 1) == 1 && c == 'S';
}

Run StartOnce(const fs::path& exe, bool text = false) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    // The child's end must survive exec: dup it without O_CLOEXEC.
    const int childEnd = fcntl(pipeFds[1], F_DUPFD, 10);
    const auto t0 = Clock::now();
    const pid_t pid = Start(exe, childEnd, false, text);
    close(childEnd);
    close(pipeFds[1]);
    Run run;
    run.ok = WaitShown(pipeFds[0], 30000);
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    close(pipeFds[0]);
    if (!run.ok)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.maxRssKb = usage.ru_maxrss;
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // Fields after the command: state is [0]; utime and stime are [11] and [12].
    if (fields.size() < 13)
        return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void WriteList(const fs::path& path, const std::vector<const char*>& names) {
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < names.size(); ++i)
        out << i << ',' << names[i] << ",N\r\n";
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);

    char folderName[] = "/tmp/quendrix-startup-XXXXXX";
    if (!mkdtemp(folderName))
        return 1;
    const fs::path dir = folderName;
    for (const char* probe : {"bench_app_probe_quendrix", "bench_app_probe_bare"})
        fs::copy_file(SelfDir() / probe, dir / probe);
    WriteList(dir / "tagmethods.txt", {"Method 1", "Method 2", "Method 3"});
    WriteList(dir / "tagtubetypes.txt", {"ZQ", "PE", "CAMSCO"});
    WriteList(dir / "tagadsorbents.txt", {"Tenax TA", "Tenax GR"});
    WriteList(dir / "tagstatus.txt", {"Clear", "Conditioned", "In use", "Sampled"});
    int code = 0;
    {
        qx::sim::SimOptions options;
        options.linkPath = (dir / "ports" / "COM1").string();
        qx::sim::UnitSimulator unit(options);

        std::vector<double> quendrixMs, bareMs, textMs, quendrixKb, bareKb, textKb;
        // One start of each first, not counted: it fills the file caches.
        StartOnce(dir / "bench_app_probe_quendrix");
        StartOnce(dir / "bench_app_probe_bare");
        for (int i = 0; i < runs; ++i) {
            const Run q = StartOnce(dir / "bench_app_probe_quendrix");
            const Run b = StartOnce(dir / "bench_app_probe_bare");
            const Run t = StartOnce(dir / "bench_app_probe_bare", /*text=*/true);
            if (!q.ok || !b.ok || !t.ok) {
                std::fprintf(stderr, "a start failed (quendrix %d, bare %d)\n", q.ok, b.ok);
                code = 1;
                break;
            }
            quendrixMs.push_back(q.ms);
            bareMs.push_back(b.ms);
            quendrixKb.push_back(static_cast<double>(q.maxRssKb));
            bareKb.push_back(static_cast<double>(b.maxRssKb));
            textMs.push_back(t.ms);
            textKb.push_back(static_cast<double>(t.maxRssKb));
        }
        if (code == 0) {
            const double qt = Median(quendrixMs), bt = Median(bareMs);
            const double qm = Median(quendrixKb), bm = Median(bareKb);
            std::printf("platform: %s, %d runs each, medians\n", std::getenv("QT_QPA_PLATFORM"),
                        runs);
            std::printf("start to window shown: quendrix %.1f ms, bare %.1f ms, ratio %.2f (target "
                        "<= 1.30)\n",
                        qt, bt, qt / bt);
            std::printf("peak resident memory:  quendrix %.0f kB, bare %.0f kB, ratio %.2f (target "
                        "<= 1.20)\n",
                        qm, bm, qm / bm);
            const double tt = Median(textMs), tm = Median(textKb);
            std::printf("bare with one line of text: %.1f ms, %.0f kB; quendrix against it: "
                        "time %.2f, memory %.2f\n",
                        tt, tm, qt / tt, qm / tm);
        }

        // Idle: the program shown and left alone.
        int pipeFds[2];
        if (code == 0 && pipe2(pipeFds, O_CLOEXEC) == 0) {
            const int childEnd = fcntl(pipeFds[1], F_DUPFD, 10);
            const pid_t pid = Start(dir / "bench_app_probe_quendrix", childEnd, true);
            close(childEnd);
            close(pipeFds[1]);
            if (WaitShown(pipeFds[0], 30000)) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const long before = CpuTicks(pid);
                std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
                const long after = CpuTicks(pid);
                std::printf("idle CPU over %d s: %ld ticks of 1/%ld s (target 0)\n", idleSeconds,
                            after - before, sysconf(_SC_CLK_TCK));
            } else {
                std::fprintf(stderr, "the idle run did not show its window\n");
                code = 1;
            }
            close(pipeFds[0]);
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return code;
}
