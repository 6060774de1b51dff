#include "screen/wayland/RestoreToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool MakeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// The folder that holds the token: a real folder of ours, not a link to
// somewhere else or a folder another user could put a token in.
bool IsOurFolder(const std::string& path) {
    struct stat folder {};
    return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == ::geteuid();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool IsToken(const std::string& token) {
    if (token.empty() || token.size() > 512) {
        return false;
    }
    for (const char c : token) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string RestoreTokenPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/kulvet/screencast-token";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/kulvet/screencast-token";
    }
    return {};
}

std::string LoadRestoreToken(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    if (!IsOurFolder(FolderOf(path))) {
        return {};
    }
    // Non-blocking, so that a FIFO or a device there cannot hold up the start.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat file {};
    if (fd.get() < 0 || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_uid != ::geteuid()) {
        return {};
    }
    std::string token(513, '\0');
    const ssize_t n = ::read(fd.get(), token.data(), token.size());
    if (n <= 0) {
        return {};
    }
    token.resize(static_cast<std::size_t>(n));
    while (!token.empty() && token.back() == '\n') {
        token.pop_back();
    }
    return IsToken(token) ? token : std::string();
}

bool SaveRestoreToken(const std::string& path, const std::string& token) {
    const std::string folder = FolderOf(path);
    if (!IsToken(token) || folder.empty() || !MakeDirectories(folder) || !IsOurFolder(folder)) {
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));  // created with mode 0600
    if (fd.get() < 0) {
        return false;
    }
    temporary = name.data();
    const std::string& contents = token;
    const bool written = ::fchmod(fd.get(), 0600) == 0 &&
                         ::write(fd.get(), contents.data(), contents.size()) ==
                             static_cast<ssize_t>(contents.size()) &&
                         ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0 &&
                         ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
    }
    return written;
}
