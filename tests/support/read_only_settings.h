// A settings folder that cannot be written, for a scope: the folder's mode
// forbids writing, and the calling thread gives up the power root has to
// write whatever a mode says, so that root meets the folder as any user does.
// Files in it are read as before. ok() is false where the thread had that
// power and cannot give it up; a test skips then.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/paths.h"

namespace zvktest {

class ReadOnlySettingsDir {
public:
    ReadOnlySettingsDir() : dir_(plat::settingsDir()) {
        struct stat st {};
        if (::stat(dir_.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        capsChanged_ = ::syscall(SYS_capset, &header_, reduced) == 0;
        if (!capsChanged_ && ::geteuid() == 0) return;
        modeChanged_ = ::chmod(dir_.c_str(), 0555) == 0;
        if (!modeChanged_) return;
        // What a writer meets: a file made in the folder is refused.
        const std::string probe = dir_ + "/.read-only-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return;
        }
        ok_ = true;
    }
    ~ReadOnlySettingsDir() {
        if (modeChanged_) ::chmod(dir_.c_str(), mode_);
        if (capsChanged_) ::syscall(SYS_capset, &header_, saved_);
    }
    ReadOnlySettingsDir(const ReadOnlySettingsDir&) = delete;
    ReadOnlySettingsDir& operator=(const ReadOnlySettingsDir&) = delete;

    bool ok() const { return ok_; }

private:
    std::string dir_;
    mode_t mode_ = 0755;
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool capsChanged_ = false;
    bool modeChanged_ = false;
    bool ok_ = false;
};

}  // namespace zvktest
