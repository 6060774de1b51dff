/*
 * Keeps a small text file of tokens and replaces it whole on each change. ReadEntries turns the
 * file into a list, skipping malformed lines and giving an empty list for a file it cannot accept;
 * saving and dropping change that list in memory and hand it to WriteEntries. The order of the
 * lines carries meaning: the newest entry stands first, and those past the limit fall off the end.
 */
#include "screen/wayland/RestoreToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
        // The destructor then leaves the descriptor alone. WriteEntries needs this to close the
        // file itself and see whether close succeeded.
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Creates each prefix of the path in turn; the search starts at 1 so that the leading slash gives
// no empty part. "/a/b" makes "/a", then "/a/b", where find returns npos, substr takes the whole
// string and the loop ends. A part that exists already counts as success whatever it is, so
// WriteEntries checks the last one with IsOurFolder afterwards.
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

// Empty when there is no slash or the last one stands in front; both callers then treat the path
// as having no usable folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The portal's tokens are UUIDs (xdg-desktop-portal refuses anything else):
// eight, four, four, four and twelve hexadecimal digits.
bool IsToken(const std::string& token) {
    if (token.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

// A set's name as it can stand in the file: one line of printable text.
bool IsSetName(const std::string& set) {
    if (set.size() > 4096) {
        return false;
    }
    for (const char c : set) {
        // This also keeps out tab and newline, the file's own separators. Bytes from 0x80 up pass,
        // so UTF-8 names are accepted.
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') {
            return false;
        }
    }
    return true;
}

struct Entry {
    std::string token;
    std::string set;  // empty: kept for no set yet
};

// Far more than kKeptTokenSets lines can fill.
constexpr std::size_t kLargestFile = 1 << 17;

std::vector<Entry> ReadEntries(const std::string& path) {
    std::vector<Entry> entries;
    if (path.empty() || !IsOurFolder(FolderOf(path))) {
        return entries;
    }
    // Non-blocking, so that a FIFO or a device there cannot hold up the start.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // Type and owner are read from the open descriptor, not from the path, so the file that is
    // checked is the one that is read.
    struct stat file {};
    if (fd.get() < 0 || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) ||
        file.st_uid != ::geteuid()) {
        return entries;
    }
    // One byte more than the limit, so that a larger file is noticed and refused instead of being
    // cut off and read in part.
    std::string text(kLargestFile + 1, '\0');
    std::size_t size = 0;
    for (ssize_t n; size < text.size() &&
                    (n = ::read(fd.get(), text.data() + size, text.size() - size)) > 0;) {
        size += static_cast<std::size_t>(n);
    }
    if (size > kLargestFile) {
        return entries;
    }
    text.resize(size);
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        const std::size_t tab = line.find('\t');
        // Without a tab, substr(0, npos) takes the whole line as the token and the set stays
        // empty.
        Entry entry{line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)};
        if (IsToken(entry.token) && IsSetName(entry.set) &&
            static_cast<int>(entries.size()) < kKeptTokenSets) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

bool WriteEntries(const std::string& path, const std::vector<Entry>& entries) {
    const std::string folder = FolderOf(path);
    if (folder.empty() || !MakeDirectories(folder) || !IsOurFolder(folder)) {
        return false;
    }
    std::string contents;
    for (const Entry& entry : entries) {
        contents += entry.token;
        if (!entry.set.empty()) {
            contents += '\t' + entry.set;
        }
        contents += '\n';
    }
    // The temporary file lies in the target's own folder: rename replaces a file in one step only
    // within one file system.
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));  // created with mode 0600
    if (fd.get() < 0) {
        return false;
    }
    temporary = name.data();
    // The order matters: fsync comes before rename, so the real name is not given to contents that
    // have yet to reach the disk. A short write counts as a failure. The first step that fails
    // ends the chain, and the earlier token file stays in place.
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

}  // namespace

std::string RestoreTokenPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value counts as unset, since it would depend on the current folder.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/kulvet/screencast-token";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/kulvet/screencast-token";
    }
    return {};
}

std::string LoadRestoreToken(const std::string& path, const std::string& monitorSet) {
    // An entry for the set itself wins wherever it stands, so the first unbound token is only
    // remembered until the list has been searched. An empty `monitorSet` can get no token but an
    // unbound one.
    std::string unbound;
    for (const Entry& entry : ReadEntries(path)) {
        if (!monitorSet.empty() && entry.set == monitorSet) {
            return entry.token;
        }
        if (entry.set.empty() && unbound.empty()) {
            unbound = entry.token;
        }
    }
    return unbound;
}

bool SaveRestoreToken(const std::string& path, const std::string& monitorSet,
                      const std::string& token) {
    if (!IsToken(token) || !IsSetName(monitorSet)) {
        return false;
    }
    // The new entry goes first and counts toward the limit: with 16 other sets in the file, 15 are
    // kept and the last is dropped.
    std::vector<Entry> entries{{token, monitorSet}};
    for (Entry& entry : ReadEntries(path)) {
        // A token for no set served this one, or came before it.
        if (entry.set != monitorSet && !entry.set.empty() && entry.token != token &&
            static_cast<int>(entries.size()) < kKeptTokenSets) {
            entries.push_back(std::move(entry));
        }
    }
    return WriteEntries(path, entries);
}

bool DropRestoreToken(const std::string& path, const std::string& token) {
    std::vector<Entry> entries = ReadEntries(path);
    const auto kept = std::remove_if(entries.begin(), entries.end(),
                                     [&token](const Entry& entry) { return entry.token == token; });
    // No entry holds the token, so the file is left untouched. A file that gave no entries ends
    // here too and is not replaced by an empty one.
    if (kept == entries.end()) {
        return true;
    }
    entries.erase(kept, entries.end());
    return WriteEntries(path, entries);
}
