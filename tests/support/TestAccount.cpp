/*
 * Creates a throwaway system account with useradd when running as root, and otherwise stands in
 * the current user. RunAs forks a child that switches to the account and reports faults as lines
 * through a pipe. The parent collects those lines until the child exits. The destructor deletes
 * the account it made, along with any group left behind.
 */
#include "TestAccount.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx::test {

int RunCommand(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child has its own copy of args, so pointers into its strings stay valid up to exec.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait or a death by signal each give -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<TestAccount> TestAccount::Make(std::string& why, const std::string& extraGroup) {
    auto account = std::unique_ptr<TestAccount>(new TestAccount);
    // Without root nothing is created: name_ stays empty, so Created() is false and the destructor
    // deletes nothing.
    if (::geteuid() != 0) {
        account->uid = ::getuid();
        account->gid = ::getgid();
        return account;
    }
    static int made = 0;
    account->name_ = "qxtest" + std::to_string(::getpid()) + "x" + std::to_string(made++);
    std::vector<std::string> command = {"useradd", "--system", "--user-group", "--no-create-home"};
    if (!extraGroup.empty()) {
        command.push_back("--groups");
        command.push_back(extraGroup);
    }
    command.push_back(account->name_);
    if (RunCommand(command) != 0) {
        why = "running as root, but useradd could not create a test account";
        // Cleared so the destructor runs no userdel for an account that was never made; later
        // failures keep the name, so that account is still removed.
        account->name_.clear();
        return nullptr;
    }
    const passwd* pw = ::getpwnam(account->name_.c_str());
    if (!pw) {
        why = "useradd ran, but the account is not known";
        return nullptr;
    }
    account->uid = pw->pw_uid;
    account->gid = pw->pw_gid;
    if (!extraGroup.empty()) {
        const group* gr = ::getgrnam(extraGroup.c_str());
        if (!gr) {
            why = "the group " + extraGroup + " is not known";
            return nullptr;
        }
        account->extraGids.push_back(gr->gr_gid);
    }
    return account;
}

TestAccount::~TestAccount() {
    if (name_.empty())
        return;
    RunCommand({"userdel", name_});
    // The group made by --user-group can outlive userdel, so it is removed separately while it is
    // still known.
    if (::getgrnam(name_.c_str()))
        RunCommand({"groupdel", name_});
}

bool TestAccount::Become() const {
    if (::geteuid() != 0)
        return true;
    // Groups and gid must change before uid, because a process that has left root can no longer
    // change them. The last checks confirm the effective uid is the account's and not 0.
    std::vector<gid_t> groups = {gid};
    groups.insert(groups.end(), extraGids.begin(), extraGids.end());
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 &&
           ::setuid(uid) == 0 && ::geteuid() == uid && ::geteuid() != 0;
}

std::vector<std::string>
RunAs(const TestAccount& account,
      const std::function<void(const std::function<void(std::string)>&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {"no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const auto report = [fd = fds[1]](std::string line) {
            line += '\n';
            [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
        };
        if (!account.Become()) {
            report("could not become the test account");
            ::_exit(1);
        }
        body(report);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    // Reads until end of file, which comes once the child's write end closes when it exits.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const auto nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    // A nonzero exit, including a failed Become, or a death by signal adds a line, so an empty
    // result means the body found nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        lines.push_back("the test account's process ended abnormally");
    return lines;
}

} // namespace qx::test
