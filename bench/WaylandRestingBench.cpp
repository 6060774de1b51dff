// What the real program costs the compositor while the pointer rests over a
// full-screen client that repaints every frame (a video, a game): run by
// bench/wayland in a headless GNOME session (mutter) or, with
// KULVET_SESSION=kwin, a headless KWin one. Rounds of `length` seconds
// without and with Kulvet, the order rotated each round, in one session:
// the compositor's CPU, Kulvet's, and the client's frames per second.
// Usage: wayland_resting_bench [rounds] [seconds]   (default 4 rounds of 10 s)

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FrameClient.h"
#include "KdeRestoreData.h"
#include "MutterInput.h"
#include "ProcessCpu.h"
#include "screen/wayland/RestoreToken.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

const std::string kToken = "7b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e";

// KWin's major version, as headless-kwin tells it (0 elsewhere).
int KWinMajor() {
    const char* major = std::getenv("KULVET_SESSION_KWIN_MAJOR");
    return major != nullptr ? std::atoi(major) : 0;
}

// The share granted under kToken as a user's earlier "share" leaves it (the
// portal uses a grant up), and that token the only one Kulvet keeps.
bool GrantShare(bool kde) {
    bool granted = true;
    if (kde) {
        const std::string store =
            "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
            "--object-path /org/freedesktop/impl/portal/PermissionStore "
            "--method org.freedesktop.impl.portal.PermissionStore.";
        const std::string command = store + "SetPermission screencast true " + kToken +
                                    " '' \"['yes']\" >/dev/null && " + store +
                                    "SetValue screencast true " + kToken + " \"" +
                                    KdeRestoreData({"0x0"}, {}, KWinMajor() >= 6) + "\" >/dev/null";
        granted = std::system(command.c_str()) == 0;
    } else {
        granted = SeedScreenCastPermission(kToken);
    }
    std::error_code ignored;
    std::filesystem::remove(RestoreTokenPath(), ignored);
    return granted && SaveRestoreToken(RestoreTokenPath(), "", kToken);
}

struct Figures {
    double compositor = 0, kulvet = 0, frames = 0;  // % of a core, % of a core, per second
};

Figures Measure(pid_t compositor, pid_t kulvet, const FrameClient& client,
                std::chrono::seconds length) {
    const double c0 = CpuSeconds(compositor), k0 = kulvet > 0 ? CpuSeconds(kulvet) : 0;
    const long f0 = client.Frames();
    const auto start = Clock::now();
    std::this_thread::sleep_for(length);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    f.compositor = 100 * (CpuSeconds(compositor) - c0) / seconds;
    f.kulvet = kulvet > 0 ? 100 * (CpuSeconds(kulvet) - k0) / seconds : 0;
    f.frames = static_cast<double>(client.Frames() - f0) / seconds;
    return f;
}

// Kulvet started with the share granted, once it has taken the portal's
// answer (its token file rewritten) and its streams have had time to run.
std::unique_ptr<ChildProcess> StartKulvet(bool kde, const std::string& errors) {
    if (!GrantShare(kde)) {
        std::fprintf(stderr, "could not grant the screen share\n");
        return nullptr;
    }
    const std::string before = ReadFile(RestoreTokenPath());
    auto kulvet =
        std::make_unique<ChildProcess>(Env("KULVET_BINARY"), std::vector<std::string>{}, errors);
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && kulvet->Running() && ReadFile(RestoreTokenPath()) == before) {
        std::this_thread::sleep_for(50ms);
    }
    if (!kulvet->Running() || ReadFile(RestoreTokenPath()) == before) {
        std::fprintf(stderr, "Kulvet did not start sharing; its errors:\n%s\n",
                     ReadFile(errors).c_str());
        return nullptr;
    }
    std::this_thread::sleep_for(3s);  // the streams negotiate, the first frames come
    return kulvet;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // for the pointer's D-Bus calls
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const std::chrono::seconds length(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    const bool kde = !Env("KULVET_SESSION_KWIN_PID").empty();
    const pid_t compositor = std::atoi(
        (kde ? Env("KULVET_SESSION_KWIN_PID") : Env("KULVET_SESSION_MUTTER_PID")).c_str());
    const char* name = kde ? "kwin" : "mutter";
    if (compositor <= 0) {
        std::fprintf(stderr, "no compositor named by the session\n");
        return 1;
    }

    FrameClient client(0x00204060);
    if (!client.WaitShown(10s)) {
        std::fprintf(stderr, "the full-screen client was never shown\n");
        return 1;
    }
    if (!kde) {
        // The pointer over the client, clear of where Kulvet's window opens;
        // the remote-desktop session that moved it ends before any round.
        MutterInput input;
        input.MovePointer(client.Width() * 3 / 4 + 0.5, client.Height() * 3 / 4 + 0.5);
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(2s);
    std::printf(
        "%s, %d x %d, a full-screen client committing its whole surface every frame, "
        "the pointer still on it; %d rounds of %lld s, the order rotated\n\n",
        name, client.Width(), client.Height(), rounds, static_cast<long long>(length.count()));
    std::vector<double> without, with, ratio, kulvetCpu, framesWithout, framesWith;
    const std::string errors = Env("XDG_RUNTIME_DIR") + "/kulvet-resting.err";
    for (int round = 0; round < rounds; ++round) {
        Figures alone{}, beside{};
        for (const bool withKulvet : {round % 2 == 1, round % 2 == 0}) {
            if (withKulvet) {
                auto kulvet = StartKulvet(kde, errors);
                if (kulvet == nullptr) {
                    return 1;
                }
                beside = Measure(compositor, kulvet->Pid(), client, length);
                kulvet.reset();
                std::this_thread::sleep_for(2s);  // the share ends with it
            } else {
                alone = Measure(compositor, 0, client, length);
            }
        }
        std::printf(
            "round %d  without Kulvet  %s %6.1f %%                  client %5.1f frames/s\n",
            round + 1, name, alone.compositor, alone.frames);
        std::printf(
            "round %d  with Kulvet     %s %6.1f %%  kulvet %5.1f %%  client %5.1f frames/s"
            "  (%.2fx)\n",
            round + 1, name, beside.compositor, beside.kulvet, beside.frames,
            alone.compositor > 0 ? beside.compositor / alone.compositor : 0.0);
        std::fflush(stdout);
        without.push_back(alone.compositor);
        with.push_back(beside.compositor);
        ratio.push_back(alone.compositor > 0 ? beside.compositor / alone.compositor : 0);
        kulvetCpu.push_back(beside.kulvet);
        framesWithout.push_back(alone.frames);
        framesWith.push_back(beside.frames);
    }
    std::printf("\nmedian   without Kulvet  %s %6.1f %%                  client %5.1f frames/s\n",
                name, Median(without), Median(framesWithout));
    std::printf("median   with Kulvet     %s %6.1f %%  kulvet %5.1f %%  client %5.1f frames/s\n",
                name, Median(with), Median(kulvetCpu), Median(framesWith));
    std::printf("%s with Kulvet / without: %.2f-%.2fx, median %.2fx\n", name,
                *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), Median(ratio));
    return 0;
}
