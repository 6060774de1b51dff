#pragma once

#include <QString>

#include <cstdint>
#include <string>

// The pointer and keyboard of a headless mutter, driven through its
// RemoteDesktop interface (a remote-desktop session with a screen-cast
// stream of the first monitor to give absolute positions against).
class MutterInput final {
public:
    MutterInput();  // throws std::runtime_error when mutter does not answer
    ~MutterInput();
    MutterInput(const MutterInput&) = delete;
    MutterInput& operator=(const MutterInput&) = delete;

    void MovePointer(double x, double y);
    void Key(std::uint32_t keysym, bool pressed);
    // Presses the keys in order, then releases them in reverse.
    void Chord(std::initializer_list<std::uint32_t> keysyms);

private:
    QString session_;
    QString cast_;  // keeps the pointer stream's cast alive
    QString stream_;
};

// Gives the portal's permission store a grant of the virtual monitor under
// `token`, as a user's earlier "share" would have left it.
bool SeedScreenCastPermission(const std::string& token);
