/*
 * Starts Xvfb as a child process and learns its display number through a pipe, so the constructor
 * returns only once a number has come back. Stop ends and reaps the child, and the destructor
 * calls it too.
 */
#include "XvfbServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

XvfbServer::XvfbServer(int width, int height, int depth, const std::vector<std::string>& options) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const std::string fd = std::to_string(fds[1]);
    // Xvfb picks a free display and writes its number to the descriptor.
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd,    "-screen",  "0",
                                          screen, "-nolisten",  "tcp", "-noreset", "-ac"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // These pointers refer into `arguments`, which must not change from here until exec.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With the parent's write end closed, a child that dies or fails to exec ends the read at once
    // instead of using up the timeout.
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // The 15 seconds apply to each wait for a byte, not to the whole start.
    while (poll(&readable, 1, 15000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        Stop();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    Stop();
}

void XvfbServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // Makes a second Stop do nothing, so the pid is never signalled after it was reaped.
        pid_ = -1;
    }
}
