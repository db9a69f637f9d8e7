#pragma once
// A second local account, for tests of what another user can do to the
// programs' folders and files. It exists only when the tests run as root (as
// CI does): a throwaway account is made with useradd and removed with userdel
// when the object goes. Steps "as the other account" run in a child process
// that has dropped to it.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

class OtherAccount {
public:
    OtherAccount();
    ~OtherAccount();
    OtherAccount(const OtherAccount&) = delete;
    OtherAccount& operator=(const OtherAccount&) = delete;

    // False when the tests do not run as root or the account could not be
    // made; whyNot() says which.
    bool available() const { return uid_ != 0; }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Hands `path` (and with `recursive` everything below it) to the account.
    void own(const std::filesystem::path& path, bool recursive = false) const;

    // Runs `step` in a child process as the account and returns the text it
    // returns ("child failed: ..." when the child did not end normally).
    std::string run(const std::function<std::string()>& step) const;

    // Starts a program as the account, its standard error into `errFile` when
    // given; returns the process id (the caller waits for it).
    pid_t start(const std::vector<std::string>& argv, const std::string& errFile = {}) const;

private:
    void become() const;  // in a child: drop to the account for good
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string whyNot_;
};

} // namespace kvtest
