#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// An Xvfb of the test's own on a free display number, stopped on destruction.
// `options` go to Xvfb as well (a visual class, a client limit).
class XvfbServer final {
public:
    XvfbServer(int width, int height, int depth, const std::vector<std::string>& options = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }  // the Xvfb process itself, for its CPU time
    void Stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};
