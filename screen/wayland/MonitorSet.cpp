/*
 * Keeps monitor names as a cleaned, sorted list without repeats, which the constructor sets up and
 * the subset and intersection methods rely on.
 */
#include "screen/wayland/MonitorSet.h"

#include <algorithm>
#include <iterator>
#include <utility>

MonitorSet::MonitorSet(std::vector<std::string> monitors) : monitors_(std::move(monitors)) {
    // The key is one line of the token file: no control characters.
    for (std::string& monitor : monitors_) {
        for (char& c : monitor) {
            if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') {
                c = '?';
            }
        }
    }
    // Sorted only after the cleaning, which can change the order and make two names equal;
    // std::unique drops only neighbours.
    std::sort(monitors_.begin(), monitors_.end());
    monitors_.erase(std::unique(monitors_.begin(), monitors_.end()), monitors_.end());
}

std::string MonitorSet::Key() const {
    // "B" and "A" give "A + B"; an empty set gives an empty string.
    std::string key;
    for (const std::string& monitor : monitors_) {
        key += (key.empty() ? "" : " + ") + monitor;
    }
    return key;
}

bool MonitorSet::Holds(const MonitorSet& other) const {
    // An empty `other` is held by any set, even an empty one.
    return std::includes(monitors_.begin(), monitors_.end(), other.monitors_.begin(),
                         other.monitors_.end());
}

MonitorSet MonitorSet::Common(const MonitorSet& other) const {
    std::vector<std::string> common;
    std::set_intersection(monitors_.begin(), monitors_.end(), other.monitors_.begin(),
                          other.monitors_.end(), std::back_inserter(common));
    return MonitorSet(std::move(common));
}
