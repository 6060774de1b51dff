#pragma once

#include <functional>
#include <string>
#include <vector>

// Where PipeWire's daemon answers, found as libpipewire finds it, so that
// Kulvet waits for the same daemon the desktop's streams will use.
//
// The remote is PIPEWIRE_REMOTE, or "pipewire-0" when that is unset or
// empty; an absolute name is the socket itself. Otherwise it lies in the
// runtime folder (PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR, else
// USERPROFILE) and, failing that, in the system's /run/pipewire.
using EnvironmentLookup = std::function<const char*(const char*)>;
std::vector<std::string> PipeWireSocketPaths(const EnvironmentLookup& lookup);
std::vector<std::string> PipeWireSocketPaths();

// Whether a daemon accepts a connection on one of `paths`. True where it
// cannot be told (no path fits a socket address, no socket to try with), so
// an unusual setup never keeps Kulvet from asking; the portal hands over the
// connection it streams on anyway.
bool PipeWireAnswers(const std::vector<std::string>& paths);
