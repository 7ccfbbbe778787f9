/*
 * Runs a built program, or any program given by path, as a child process, feeds it input on stdin
 * and collects its stdout and stderr. All three pipes are served by one poll loop, so a child that
 * fills one pipe while the test writes another cannot deadlock. The child is killed once it
 * outlives the timeout. BinDir gives the folder used for program names without a slash.
 */
#include "RunProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qx::test {

std::string BinDir() {
    // The environment variable, when set and not empty, takes precedence over the folder of the
    // running test.
    const char* dir = std::getenv("QUENDRIX_BIN_DIR");
    if (dir && *dir)
        return dir;
    // Test executables are built into the same folder as the programs.
    char self[4096];
    // readlink adds no terminating zero, so the path is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find the folder of the built programs");
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, int timeoutMs) {
    signal(SIGPIPE, SIG_IGN); // a child that stops reading must not kill the test
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends from staying open in the child after exec; the copies
    // dup2 puts on 0, 1 and 2 do not carry the flag, so they survive.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    const std::string path =
        program.find('/') == std::string::npos ? BinDir() + "/" + program : program;
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Exit status 127 tells the caller that the program could not be started.
        _exit(127);
    }
    // The parent closes the child's ends; otherwise its own read ends would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    size_t written = 0;
    // With no input, stdin is closed at once so the child reads end of file.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int openOutputs = 2;
    while (openOutputs > 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Out of time: the child is killed, and its exit code keeps the result's default.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // Once stdin is closed only the first two entries are polled; an interrupted poll just
        // goes round again.
        if (poll(fds, in[1] >= 0 ? 3 : 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            // A read of 0 or an error marks that output as finished; the loop ends when both are.
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                (k == 0 ? out[0] : err[0]) = -1;
                --openOutputs;
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // A failed write or the last byte closes stdin so the child sees end of file.
            if (n <= 0 || written == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    // Closes whatever a timeout left open.
    for (int fd : {out[0], err[0], in[1]})
        if (fd >= 0)
            close(fd);
    int status = 0;
    // Reaps the child; only a normal exit sets exitCode.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace qx::test
