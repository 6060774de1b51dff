#pragma once

#include <sys/types.h>

#include <string>

// User plus system CPU time from a /proc stat file (a process's or a thread's), in seconds.
double StatCpuSeconds(const std::string& statPath);
// The same for a process by its id.
double CpuSeconds(pid_t pid);
