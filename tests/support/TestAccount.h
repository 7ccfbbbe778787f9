// An ordinary account for a test that must show what a user other than root
// may do, and a way to run code as that account.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qx::test {

// Runs a system command (looked up in PATH), its output thrown away; its
// exit code, or -1.
int RunCommand(const std::vector<std::string>& args);

class TestAccount {
public:
    // As root: a new system account with a group of its own, also a member of
    // `extraGroup` when one is named. Otherwise the account running the test
    // (which cannot join a group). Nothing (and why) when neither is possible.
    static std::unique_ptr<TestAccount> Make(std::string& why, const std::string& extraGroup = {});

    // Removes the account it created.
    ~TestAccount();
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    // Turns the calling process into this account for good.
    bool Become() const;

    bool Created() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }

    uid_t uid = 0;
    gid_t gid = 0;
    // The groups the account is in besides its own.
    std::vector<gid_t> extraGids;

private:
    TestAccount() = default;
    std::string name_;
};

// Runs `body` in a child process as `account`; what it reports (one line per
// fault it found) comes back here.
std::vector<std::string>
RunAs(const TestAccount& account,
      const std::function<void(const std::function<void(std::string)>&)>& body);

} // namespace qx::test
