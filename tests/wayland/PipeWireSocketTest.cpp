#include "screen/wayland/PipeWireSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct PathCase {
    std::map<std::string, std::string> environment;
    std::vector<std::string> paths;
};

// The environment, in a failure message.
void PrintTo(const PathCase& c, std::ostream* out) {
    for (const auto& [variable, value] : c.environment) {
        *out << variable << "='" << value << "' ";
    }
}

class PipeWireSocketPathsTest : public testing::TestWithParam<PathCase> {};

TEST_P(PipeWireSocketPathsTest, FollowLibPipeWiresOrder) {
    const PathCase& c = GetParam();
    const auto lookup = [&c](const char* variable) -> const char* {
        const auto found = c.environment.find(variable);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(PipeWireSocketPaths(lookup), c.paths);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, PipeWireSocketPathsTest,
    testing::Values(
        PathCase{{{"XDG_RUNTIME_DIR", "/run/user/1000"}},
                 {"/run/user/1000/pipewire-0", "/run/pipewire/pipewire-0"}},
        // PIPEWIRE_RUNTIME_DIR comes before XDG_RUNTIME_DIR.
        PathCase{{{"PIPEWIRE_RUNTIME_DIR", "/tmp/pw"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                 {"/tmp/pw/pipewire-0", "/run/pipewire/pipewire-0"}},
        PathCase{{{"USERPROFILE", "/home/u"}}, {"/home/u/pipewire-0", "/run/pipewire/pipewire-0"}},
        PathCase{{}, {"/run/pipewire/pipewire-0"}},
        // A named remote, in the runtime folder.
        PathCase{{{"PIPEWIRE_REMOTE", "pipewire-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
                 {"/run/user/7/pipewire-1", "/run/pipewire/pipewire-1"}},
        // An absolute remote is the socket itself, wherever the folders point.
        PathCase{{{"PIPEWIRE_REMOTE", "/srv/pw/socket"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
                 {"/srv/pw/socket"}},
        // An empty remote is the default one; an empty folder is taken as set.
        PathCase{{{"PIPEWIRE_REMOTE", ""}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
                 {"/run/user/7/pipewire-0", "/run/pipewire/pipewire-0"}},
        PathCase{{{"PIPEWIRE_RUNTIME_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
                 {"/pipewire-0", "/run/pipewire/pipewire-0"}}));

// A socket file in a folder of the test's own.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool Bound() const { return bound_; }
    // Stops answering but leaves the file behind, as a killed daemon does.
    void StopListening() { ::close(std::exchange(fd_, -1)); }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(PipeWireAnswers, OnlyADaemonAcceptingOnOneOfThePathsCounts) {
    char folder[] = "/tmp/kulvet-pipewire-socket.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string socket = std::string(folder) + "/pipewire-0";
    const std::string missing = std::string(folder) + "/pipewire-9";

    EXPECT_FALSE(PipeWireAnswers({missing}));
    {
        ListeningSocket daemon(socket);
        ASSERT_TRUE(daemon.Bound());
        EXPECT_TRUE(PipeWireAnswers({socket}));
        EXPECT_TRUE(PipeWireAnswers({missing, socket}));  // the system folder's turn
        daemon.StopListening();
        EXPECT_FALSE(PipeWireAnswers({socket}));  // the file left behind is no daemon
    }
    // A path no socket address can hold cannot be told: Kulvet asks anyway.
    EXPECT_TRUE(PipeWireAnswers({"/" + std::string(200, 'x')}));
    EXPECT_FALSE(PipeWireAnswers({"/" + std::string(200, 'x'), missing}));
    ::rmdir(folder);
}

}  // namespace
