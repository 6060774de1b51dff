/*
 * Starts a program with fork and exec and follows it with waitpid. Running polls for the end and
 * keeps the result in status_, so a process already reaped is neither waited for nor signalled
 * again; WaitForExit and the destructor both go through it. RunCommand stands apart and collects a
 * shell command's output.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& environment,
                           const std::string& errorFile) {
    pid_ = fork();
    if (pid_ == 0) {
        if (!errorFile.empty()) {
            const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) {
                // _exit skips the exit handlers and stdio buffers copied from the parent.
                _exit(127);
            }
            close(fd);
        }
        for (const std::string& assignment : environment) {
            // putenv keeps the pointer itself; the strings last until execl replaces the process.
            putenv(const_cast<char*>(assignment.c_str()));
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::Running() {
    if (status_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // -1 marks death by a signal, since exit statuses are 0 to 255; WaitForExit reports it as
        // nothing.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::WaitForExit(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!status_ || *status_ < 0) {
        return std::nullopt;
    }
    return status_;
}

std::string RunCommand(const std::string& display, const std::string& command) {
    const std::string full = "export DISPLAY=" + display + "; " + command;
    std::string output;
    if (FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}
