// kulvet.exe's CPU under Wine while nothing moves, and while the pointer
// moves 100 times a second over a window of the benchmark's own, with its
// passes counted by the live code's changes. Prints figures.
//   resting_bench_windows.exe Z:\path\to\kulvet.exe
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/windows/KulvetDriver.h"
#include "tests/windows/PaintedWindow.h"

namespace {

using namespace std::chrono_literals;

double CpuSeconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return -1;
    }
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The same from the host's side: Wine runs the program as a Linux process,
// whose times /proc keeps (Wine's GetProcessTimes for another process counts
// more than that process's own threads). Found through drive Z:, the root.
std::string HostStatOf(const std::string& program) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    std::string found;
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        const std::string name = entry.cFileName;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream commandLine("Z:\\proc\\" + name + "\\cmdline", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(commandLine), {}};
        if (text.find(program) != std::string::npos &&
            text.find("resting_bench") == std::string::npos) {
            found = "Z:\\proc\\" + name + "\\stat";
            break;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

double HostCpuSeconds(const std::string& stat) {
    std::ifstream file(stat);
    std::string line;
    std::getline(file, line);
    // The fields after the command's name in parentheses: utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12)
            ticks += std::stod(field);
    }
    return ticks / 100.0;  // USER_HZ
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resting_bench_windows KULVET_EXE (a Unix path)\n");
        return 2;
    }
    PaintedWindow painted({100, 100, 300, 200}, 0x000000FF, 0x00FF0000);
    KulvetDriver kulvet(argv[1]);
    HWND live = kulvet.Control(34, 8);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, kulvet.ProcessId());
    kulvet.MovePointer(150, 150);
    WaitUntil([&] { return WindowTextOf(live) == L"#FF0000"; });
    PumpMessages(2s);  // past the active second

    const std::string hostStat = HostStatOf("kulvet.exe");
    const double stillStart = CpuSeconds(process);
    const double hostStillStart = HostCpuSeconds(hostStat);
    PumpMessages(10s);
    const double still = CpuSeconds(process) - stillStart;
    const double hostStill = HostCpuSeconds(hostStat) - hostStillStart;
    std::printf(
        "pointer and screen still 10 s   kulvet.exe %5.2f %% of a core (its Linux process %5.2f "
        "%%)\n",
        still * 10, hostStill * 10);

    // 100 moves a second across the colour boundary, each a raw motion report.
    const double movingStart = CpuSeconds(process);
    const double hostMovingStart = HostCpuSeconds(hostStat);
    int changes = 0;
    std::wstring last = WindowTextOf(live);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) {
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dx = (i % 2 == 0) ? 100 : -100;
        move.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &move, sizeof move);
        PumpUntil([] { return false; }, 10ms);
        const std::wstring now = WindowTextOf(live);
        changes += now != last ? 1 : 0;
        last = now;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double moving = CpuSeconds(process) - movingStart;
    const double hostMoving = HostCpuSeconds(hostStat) - hostMovingStart;
    std::printf(
        "pointer moving 100/s, %.1f s     kulvet.exe %5.2f %% of a core (its Linux process %5.2f "
        "%%), %d of 500 moves seen\n",
        seconds, moving / seconds * 100, hostMoving / seconds * 100, changes);
    CloseHandle(process);
    return still < 0 ? 1 : 0;
}
