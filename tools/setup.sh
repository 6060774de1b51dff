# Sourced by tools/run and tools/test: installs what is missing, then builds.
# Usage: setup_and_build BUILD_DIR [extra cmake arguments...]

KULVET_PACKAGES=(
    # build
    g++ cmake make pkg-config qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libqt6test6
    libgl-dev libxcb1-dev libxcb-xtest0-dev libxcb-res0-dev libxcb-damage0-dev libxcb-xinput-dev
    libxcb-record0-dev libxcb-randr0-dev libxkbcommon-dev libxkbcommon-x11-dev
    libfontconfig-dev libgtest-dev
    # the interface font (and other faces standing in for it in the tests) and the X11 test bench
    fonts-ipafont-gothic fonts-vlgothic fontconfig xvfb xdotool xclip x11-xkb-utils x11-utils
    # a window manager and a compositing manager, for the resting sampler's tests
    openbox picom
    # the Wayland screen reader (ScreenCast portal over D-Bus, PipeWire) and Qt's Wayland platform
    libpipewire-0.3-dev qt6-wayland
    # the headless GNOME session of the Wayland test
    mutter xwayland pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
    dbus-daemon libglib2.0-bin util-linux
    # the headless KWin session of the KDE test, and its fake-input client
    kwin-wayland xdg-desktop-portal-kde qtwayland5 plasma-wayland-protocols
    libwayland-dev libwayland-bin procps
    # the Wayland benchmark's full-screen client (xdg-shell)
    wayland-protocols
    # outputs turned off and on in the KWin session
    libkf5screen-bin
    # the clipboard of the session without Xwayland
    wl-clipboard
    # what a screen reader meets: the accessibility bus and a client of it
    at-spi2-core libatspi2.0-dev
    # the Windows program: cross compiler, Wine to test it, its icon, zip and installer
    g++-mingw-w64-x86-64-posix wine64 icoutils zip unzip nsis
    # fuzzing, sanitizers and packaging checks
    clang libclang-rt-14-dev desktop-file-utils appstream dpkg-dev file
)

install_missing_packages() {
    local missing=()
    local package
    for package in "${KULVET_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Kulvet needs these Debian packages. Install them, then run this command again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

setup_and_build() {
    local build_dir=$1
    shift
    install_missing_packages
    cmake -S "$KULVET_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)"
}
