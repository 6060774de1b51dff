/*
 * Turns environment variables into a short list of socket paths, then tries the paths in order
 * with a throwaway connection until one answers. The lookup is passed in, so the path rules work
 * on any set of variables; the overload without arguments hands over the process environment.
 * Nothing is kept between calls.
 */
#include "screen/wayland/PipeWireSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::vector<std::string> PipeWireSocketPaths(const EnvironmentLookup& lookup) {
    const char* remote = lookup("PIPEWIRE_REMOTE");
    const std::string name = remote != nullptr && remote[0] != '\0' ? remote : "pipewire-0";
    if (name[0] == '/') {
        return {name};
    }
    std::vector<std::string> paths;
    // libpipewire takes the first of these that is set, even when empty.
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
        if (const char* folder = lookup(variable)) {
            paths.push_back(std::string(folder) + "/" + name);
            break;
        }
    }
    paths.push_back("/run/pipewire/" + name);
    return paths;
}

std::vector<std::string> PipeWireSocketPaths() {
    return PipeWireSocketPaths([](const char* variable) { return std::getenv(variable); });
}

namespace {

enum class Answer { Yes, No, CannotTell };

Answer Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero as well, hence >= here and size() + 1 in the
    // copy.
    if (path.size() >= sizeof address.sun_path) {
        return Answer::CannotTell;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Answer::CannotTell;
    }
    // A full backlog (EAGAIN) is a daemon that is there but busy.
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers ? Answer::Yes : Answer::No;
}

}  // namespace

bool PipeWireAnswers(const std::vector<std::string>& paths) {
    bool told = false;
    for (const std::string& path : paths) {
        const Answer answer = Connect(path);
        if (answer == Answer::Yes) {
            return true;
        }
        told = told || answer == Answer::No;
    }
    // One definite No is enough for false. `told` stays false when each path gave CannotTell or
    // the list was empty, and the result is then true.
    return !told;
}
