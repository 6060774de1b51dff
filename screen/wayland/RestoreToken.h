#pragma once

#include <string>

// The ScreenCast portal's restore tokens: the one thing Kulvet keeps between
// runs, and only on Wayland. They live in $XDG_STATE_HOME/kulvet/screencast-token
// (default ~/.local/state/kulvet/screencast-token), mode 0600, one line per set
// of monitors, the newest first: the token, a tab, and the set (MonitorSet's
// key). A line with a token alone, as earlier versions kept it, belongs to no
// set yet: it serves the first set that has none of its own.
//
// A token is tried on its own set alone: the portal uses a token up when it
// is handed over, and a restore of other monitors fails and shows the
// desktop's dialog instead.

// How many sets keep a token; the oldest goes first.
constexpr int kKeptTokenSets = 16;

// Where the tokens are kept; empty when neither XDG_STATE_HOME nor HOME is usable.
std::string RestoreTokenPath();
// The token kept for `monitorSet`, else the one kept for no set yet; empty
// when there is none or the file cannot be read. Only a token in the
// portal's form (a UUID) is read.
std::string LoadRestoreToken(const std::string& path, const std::string& monitorSet);
// Keeps `token` as the newest, for `monitorSet` (empty: for no set yet),
// in place of that set's earlier one and of a token kept for no set, by
// replacing the file atomically; false when it could not be written.
bool SaveRestoreToken(const std::string& path, const std::string& monitorSet,
                      const std::string& token);
// Forgets `token` (used up without giving a share); false when it could not
// be written.
bool DropRestoreToken(const std::string& path, const std::string& token);
