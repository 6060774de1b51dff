#pragma once

#include <string>

// The ScreenCast portal's restore token: the one thing Kulvet keeps between
// runs, and only on Wayland. It lives in $XDG_STATE_HOME/kulvet/screencast-token
// (default ~/.local/state/kulvet/screencast-token), the token alone, mode 0600.

// Where the token is kept; empty when neither XDG_STATE_HOME nor HOME is usable.
std::string RestoreTokenPath();
// The saved token, or empty when there is none or it cannot be read.
std::string LoadRestoreToken(const std::string& path);
// Replaces the saved token atomically (a new file renamed over the old one);
// false when it could not be written.
bool SaveRestoreToken(const std::string& path, const std::string& token);
