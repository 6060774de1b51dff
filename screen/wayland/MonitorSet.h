#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The monitors present, each named by what tells it apart on this desktop
// (see MonitorSetWatch), in no particular order. A restore token belongs to
// one set: the desktop restores a share only for the monitors it was given.
class MonitorSet final {
public:
    MonitorSet() = default;
    explicit MonitorSet(std::vector<std::string> monitors);

    // One line that names the set, whatever order the monitors came in.
    std::string Key() const;
    bool Empty() const { return monitors_.empty(); }
    std::size_t Size() const { return monitors_.size(); }
    // Every monitor of `other` is one of these.
    bool Holds(const MonitorSet& other) const;
    // The monitors in both.
    MonitorSet Common(const MonitorSet& other) const;

    bool operator==(const MonitorSet& other) const { return monitors_ == other.monitors_; }
    bool operator!=(const MonitorSet& other) const { return !(*this == other); }

private:
    std::vector<std::string> monitors_;  // sorted, no repeats
};
