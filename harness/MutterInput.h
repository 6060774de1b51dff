#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The pointer and keyboard of a headless mutter, driven through its
// RemoteDesktop interface (a remote-desktop session with a screen-cast
// stream of each monitor to give absolute positions against).
class MutterInput final {
public:
    struct Monitor {
        QString connector;  // empty: the primary monitor
        int x = 0, y = 0;   // where it sits on the desktop
        // Stream pixels per desktop unit: mutter divides a monitor stream's
        // position by the monitor's scale in logical layout mode only.
        double scale = 1;
    };
    // Throws std::runtime_error when mutter does not answer.
    explicit MutterInput(const std::vector<Monitor>& monitors);
    MutterInput();  // the primary monitor only
    // The keyboard alone: a remote-desktop session with no screen cast, which
    // PipeWire going away leaves alone.
    struct KeysOnly {};
    explicit MutterInput(KeysOnly);
    ~MutterInput();
    MutterInput(const MutterInput&) = delete;
    MutterInput& operator=(const MutterInput&) = delete;

    // A point on the desktop, given to the monitor that holds it. mutter 43
    // puts a pointer moved this way on whole desktop units, so in logical
    // layout a scale 2 monitor's odd device pixels are out of its reach.
    void MovePointer(double x, double y);
    void Key(std::uint32_t keysym, bool pressed);
    // Presses the keys in order, then releases them in reverse.
    void Chord(std::initializer_list<std::uint32_t> keysyms);

private:
    QString session_;
    QString cast_;  // keeps the pointer stream's cast alive
    struct Stream {
        QString path;
        Monitor monitor;
    };
    std::vector<Stream> streams_;
};

// Gives the portal's permission store a grant under `token`, as a user's
// earlier "share" would have left it: `sources` in GNOME's restore data
// (version 1), by default the first virtual monitor.
bool SeedScreenCastPermission(
    const std::string& token,
    const std::string& sources = "[(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>)]");
