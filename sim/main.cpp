// quendrix-unit-sim: a simulated writer unit on a pseudo-terminal, for
// demonstrations without the hardware and for tests over a real serial path.
// See README.md beside this file.
#include "quendrix/sim/ControlChannel.h"
#include "quendrix/sim/UnitSimulator.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qx::sim;

// Says why the program stops, and gives its exit status.
int Failed(const std::exception& e) {
    // Callers return this value from main or RunCtl, so any exception reaching them ends the
    // program with status 1 after one line on standard error.
    std::fprintf(stderr, "quendrix-unit-sim: %s\n", e.what());
    return 1;
}

// Printed to standard output by Usage(nullptr) for --help or -h, ending the program with status 0.
constexpr const char* kUsage =
    "usage: quendrix-unit-sim [--link PATH] [--store FILE | --memory] [--control SOCKET]\n"
    "                         [--fast] [--processing MS] [--baud N] [--fault SPEC]...\n"
    "                         [--transcript FILE] [--no-seed] [--stdin]\n"
    "       quendrix-unit-sim ctl SOCKET COMMAND...\n"
    "\n"
    "  --link PATH        publish the port as a symbolic link at PATH (e.g. ports/COM1)\n"
    "  --store FILE       tag store (default quendrix-unit-tags.txt in the current folder)\n"
    "  --memory           keep the tags in memory only\n"
    "  --control SOCKET   accept control commands on this AF_UNIX socket\n"
    "  --fast             no wire timing and no processing time\n"
    "  --processing MS    processing time per command (default 2 ms)\n"
    "  --baud N           modelled line speed (default 19200; 10 bits per character)\n"
    "  --fault SPEC       a fault from the start, e.g. --fault 'noanswer nth=3'\n"
    "  --transcript FILE  write the character transcript to FILE\n"
    "  --no-seed          do not create a tag when the store is empty\n"
    "  --stdin            read control commands from standard input even when it is not\n"
    "                     a terminal; end of input stops the simulator\n"
    "  ctl SOCKET CMD     send one control command to a running simulator and print the\n"
    "                     reply; exit status 1 when it fails\n";

// Options gathered by main before anything starts; an empty `control` means no control socket is
// opened.
struct Args {
    SimOptions sim;
    std::string control;
    bool forceStdin = false;
};

// With an error it prints only the message and returns 64, the usage-error status; without one it
// prints kUsage and returns 0.
int Usage(const char* error) {
    if (error) {
        std::fprintf(stderr, "quendrix-unit-sim: %s (see --help)\n", error);
        return 64;
    }
    std::fputs(kUsage, stdout);
    return 0;
}

// Joins argv[3] onward into one command line, wrapping each empty word or word holding a blank,
// tab or double quote in double quotes, so that the other side's word splitting keeps it whole.
int RunCtl(int argc, char** argv) {
    if (argc < 4)
        return Usage("ctl needs a socket and a command");
    std::string line;
    for (int i = 3; i < argc; ++i) {
        std::string word = argv[i];
        const bool plain = word.find_first_of(" \t\"") == std::string::npos && !word.empty();
        line += (i > 3 ? " " : "") + (plain ? word : "\"" + word + "\"");
    }
    try {
        const std::string reply = SendControlCommand(argv[2], line);
        // Finds where the last line starts by searching for a newline before the final character:
        // for "a\nb\nok\n" (9 characters) the search from index 7 finds index 3, so the body is
        // "a\nb\n" and the last line is "ok\n"; for "ok\n" alone nothing is found and the body is
        // empty.
        const size_t prev =
            reply.size() >= 2 ? reply.rfind('\n', reply.size() - 2) : std::string::npos;
        const size_t lastAt = prev == std::string::npos ? 0 : prev + 1;
        const std::string body = reply.substr(0, lastAt);
        const std::string last = reply.substr(lastAt);
        std::fputs(body.c_str(), stdout);
        // Only an exact "ok\n" last line gives status 0; anything else goes to standard error,
        // with an empty reply reported as "error: no reply".
        if (last == "ok\n")
            return 0;
        std::fputs(last.empty() ? "error: no reply\n" : last.c_str(), stderr);
        return 1;
    } catch (const std::exception& e) {
        return Failed(e);
    }
}

} // namespace

// "ctl" as the first argument switches to client mode before any option is parsed, so no other
// option applies there.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0)
        return RunCtl(argc, argv);

    Args args;
    // The default is a file in the current folder; --memory clears the path to keep tags in memory
    // only.
    args.sim.storePath = "quendrix-unit-tags.txt";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument by advancing i, so the loop skips it; a missing value throws,
        // which the catch below turns into a usage error.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--help" || a == "-h") {
                return Usage(nullptr);
            } else if (a == "--link") {
                args.sim.linkPath = value();
            } else if (a == "--store") {
                args.sim.storePath = value();
            } else if (a == "--memory") {
                args.sim.storePath.clear();
            } else if (a == "--control") {
                args.control = value();
            } else if (a == "--fast") {
                args.sim.timing.enabled = false;
            } else if (a == "--processing") {
                const std::string v = value();
                char* end = nullptr;
                const double ms = std::strtod(v.c_str(), &end);
                // Rejects an empty value, trailing characters (*end not zero), NaN (which fails ms
                // >= 0) and anything above 60000; "2.5" passes and becomes 2500 microseconds.
                if (v.empty() || *end || !(ms >= 0) || ms > 60000) {
                    throw std::invalid_argument("--processing takes milliseconds (0 to 60000)");
                }
                args.sim.timing.processing = std::chrono::microseconds(std::llround(ms * 1000));
            } else if (a == "--baud") {
                // A value that is not a number parses as 0 and so fails the range check.
                const long b = std::strtol(value().c_str(), nullptr, 10);
                if (b < 50 || b > 4000000)
                    throw std::invalid_argument("--baud takes 50 to 4000000");
                args.sim.timing.baud = static_cast<unsigned>(b);
            } else if (a == "--fault") {
                // --fault may be repeated, each spec appended in order; a bad spec throws
                // EFaultSpec, an invalid_argument, and ends as a usage error.
                args.sim.faults.push_back(ParseFault(value()));
            } else if (a == "--transcript") {
                args.sim.transcriptPath = value();
            } else if (a == "--no-seed") {
                args.sim.seedTag = false;
            } else if (a == "--stdin") {
                args.forceStdin = true;
            } else {
                // The first unknown option stops the program before anything starts.
                return Usage(("unknown option " + a).c_str());
            }
        } catch (const std::exception& e) {
            return Usage(e.what());
        }
    }

    // Signals are taken through a signalfd, so every thread must block them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // This must come before the simulator and control server are created, so threads they start
    // inherit the blocked mask and the signals reach only the signalfd.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, writing to a closed socket or pseudo-terminal returns an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const int sigFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    // Written by the control server's quit callback on its own thread; it wakes the poll loop
    // below, which then stops.
    const int quitFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    std::unique_ptr<UnitSimulator> sim;
    std::unique_ptr<ControlServer> server;
    // Tag texts are shown in the code page the program on this system uses.
    const qx::CodePage codePage = qx::SystemCodePage();
    try {
        sim = std::make_unique<UnitSimulator>(args.sim);
        if (!args.control.empty()) {
            // Runs on the server thread after a "quit"; adding 1 to the eventfd counter is enough
            // to make it readable, and the write result is ignored.
            server = std::make_unique<ControlServer>(*sim, codePage, args.control, [quitFd] {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto n = ::write(quitFd, &one, sizeof one);
            });
        }
    } catch (const std::exception& e) {
        return Failed(e);
    }

    // Prompts appear only on a terminal; other standard input is ignored unless --stdin was given.
    const bool interactive = ::isatty(STDIN_FILENO) != 0;
    const bool readStdin = interactive || args.forceStdin;
    std::printf("serving %s\n", sim->PortPath().c_str());
    std::printf("pseudo-terminal %s\n", sim->PtyPath().c_str());
    if (server)
        std::printf("control socket %s\n", server->Path().c_str());
    {
        ControlInterpreter status(*sim, codePage);
        std::fputs(status.Execute("status").output.c_str(), stdout);
    }
    if (interactive)
        std::printf("type 'help' for the commands\n> ");
    std::fflush(stdout);

    ControlInterpreter interpreter(*sim, codePage);
    std::string input;
    bool running = true;
    while (running) {
        pollfd fds[3] = {
            {sigFd, POLLIN, 0}, {quitFd, POLLIN, 0}, {readStdin ? STDIN_FILENO : -1, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 3, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            [[maybe_unused]] const auto n = ::read(sigFd, &info, sizeof info);
            std::fprintf(stderr, "quendrix-unit-sim: %s, stopping\n",
                         strsignal(static_cast<int>(info.ssi_signo)));
            running = false;
        }
        if (fds[1].revents & POLLIN)
            running = false;
        // POLLHUP and POLLERR also lead to a read, so a closed input reads 0 or fails and stops
        // the loop.
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            if (got <= 0) {
                running = false;
            } else {
                // Input collects partial lines and only complete lines are run; the rest waits for
                // the next read, so a final line without a newline is never run.
                input.append(buf, static_cast<size_t>(got));
                size_t nl;
                // Checking running stops further lines once one of them asked to quit.
                while (running && (nl = input.find('\n')) != std::string::npos) {
                    const std::string line = input.substr(0, nl);
                    input.erase(0, nl + 1);
                    const auto result = interpreter.Execute(line);
                    std::fputs(result.Reply().c_str(), stdout);
                    if (result.quit)
                        running = false;
                }
                if (running && interactive)
                    std::fputs("> ", stdout);
                std::fflush(stdout);
            }
        }
    }
    // The server is destroyed first, stopping its thread, because its interpreter refers to the
    // simulator destroyed next.
    server.reset();
    sim.reset(); // removes the link
    std::printf("stopped\n");
    return 0;
}
