// kulvet.exe's CPU under Wine while nothing moves, and while the pointer
// moves 100 times a second over a window of the benchmark's own, with its
// passes counted by the live code's changes; then what kulvet.exe,
// wineserver and the X server take together while the pointer moves over
// that window, against the same with an idle Wine program instead. Prints
// figures.
//   resting_bench_windows.exe Z:\path\to\kulvet.exe
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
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
// more than that process's own threads). Found through drive Z:, the root,
// among the processes of this run's prefix.
std::string OwnPrefix() {
    char prefix[1024] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    return std::string("WINEPREFIX=") + prefix;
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

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The host process folder (Z:\proc\PID) of the first process that `matches`.
std::string HostProcessWhere(const std::function<bool(const std::string& folder)>& matches) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    std::string found;
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        const std::string name = entry.cFileName;
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            matches("Z:\\proc\\" + name)) {
            found = "Z:\\proc\\" + name;
            break;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// The host stat file of this run's process of `program`.
std::string HostStatOf(const std::string& program) {
    const std::string found = HostProcessWhere([&](const std::string& folder) {
        const std::string commandLine = FileText(folder + "\\cmdline");
        // Other runs on the same machine have their own prefixes.
        const std::string variables = FileText(folder + "\\environ");
        return commandLine.find(program) != std::string::npos &&
               commandLine.find("resting_bench") == std::string::npos &&
               variables.find(OwnPrefix() + '\0') != std::string::npos;
    });
    return found.empty() ? found : found + "\\stat";
}

std::string ParentOf(const std::string& folder) {
    const std::string status = FileText(folder + "\\status");
    const auto at = status.find("PPid:");
    return at == std::string::npos ? std::string()
                                   : std::to_string(std::stol(status.substr(at + 5)));
}

// This run's wineserver and X server, among those of other runs on the same
// machine: the wineserver of this prefix, and the Xvfb that the script which
// started this benchmark started too.
struct RunServers {
    std::string wineserverStat, xvfbStat;
    RunServers() {
        // This program, not the script that names it on its command line.
        const std::string self = HostProcessWhere([](const std::string& folder) {
            const std::string command = FileText(folder + "\\cmdline");
            return command.find("resting_bench_windows") != std::string::npos &&
                   command.find("run-under-wine") == std::string::npos;
        });
        const std::string script = ParentOf(self);
        const std::string ownPrefix = OwnPrefix();
        wineserverStat =
            HostProcessWhere([&](const std::string& folder) {
                const std::string environment = FileText(folder + "\\environ");
                return FileText(folder + "\\cmdline").find("wineserver") != std::string::npos &&
                       environment.find(ownPrefix + '\0') != std::string::npos;
            }) +
            "\\stat";
        xvfbStat = HostProcessWhere([&](const std::string& folder) {
                       return FileText(folder + "\\cmdline").rfind("Xvfb", 0) == 0 &&
                              ParentOf(folder) == script;
                   }) +
                   "\\stat";
    }
};

// A host process's CPU from now on, read from /proc.
struct HostProcess {
    std::string stat;
    double start = 0;
    explicit HostProcess(std::string statFile)
        : stat(std::move(statFile)), start(HostCpuSeconds(stat)) {}
    double Seconds() const { return HostCpuSeconds(stat) - start; }
};

// 100 relative moves a second over the painted window's left half, as over
// a page of one colour, for `moves` moves; nothing read back. The wall time
// it took.
double MoveOverTheWindow(int moves) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < moves; ++i) {
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dx = (i % 2 == 0) ? 30 : -30;
        move.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &move, sizeof move);
        PumpUntil([] { return false; }, 10ms);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Trio {
    double program = 0, wineserver = 0, xvfb = 0;  // % of a core
    double Total() const { return program + wineserver + xvfb; }
};

// The pointer moving over the window while `program` (its host process's
// name) runs beside it: its CPU, wineserver's and the X server's.
Trio MovingBeside(const std::string& program, const RunServers& servers) {
    SetCursorPos(130, 150);
    PumpMessages(2s);  // the program past its start and its first second
    HostProcess own(HostStatOf(program)), server(servers.wineserverStat), x(servers.xvfbStat);
    const double seconds = MoveOverTheWindow(500);
    return {own.Seconds() / seconds * 100, server.Seconds() / seconds * 100,
            x.Seconds() / seconds * 100};
}

void PrintTrio(const char* label, const char* program, const Trio& trio) {
    std::printf("  %-24s %-12s %5.2f %% + wineserver %5.2f %% + Xvfb %5.2f %% = %5.2f %%\n", label,
                program, trio.program, trio.wineserver, trio.xvfb, trio.Total());
}

// What Kulvet costs the rest of the desktop while the pointer moves over a
// Win32 window: kulvet.exe, wineserver and the X server together, against
// the same with an idle Wine program (notepad) in its place, in turns.
int CompareWithAnIdleProgram(const char* kulvetExe) {
    std::printf("\npointer moving 100/s over a Win32 window, 5 s each, in turns:\n");
    const RunServers servers;
    if (servers.wineserverStat == "\\stat" || servers.xvfbStat == "\\stat") {
        std::printf("this run's wineserver (%s) or Xvfb (%s) was not found\n",
                    servers.wineserverStat.c_str(), servers.xvfbStat.c_str());
        return 1;
    }
    double kulvetTotal = 0, idleTotal = 0;
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds; ++round) {
        Trio withKulvet;
        {
            KulvetDriver kulvet(kulvetExe);
            withKulvet = MovingBeside("kulvet.exe", servers);
        }
        PrintTrio("with Kulvet", "kulvet.exe", withKulvet);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNOACTIVATE;
        PROCESS_INFORMATION notepad{};
        wchar_t command[] = L"notepad.exe";
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &notepad)) {
            std::printf("notepad.exe did not start\n");
            return 1;
        }
        WaitForInputIdle(notepad.hProcess, 5000);
        const Trio withIdle = MovingBeside("notepad.exe", servers);
        TerminateProcess(notepad.hProcess, 0);
        WaitForSingleObject(notepad.hProcess, 5000);
        CloseHandle(notepad.hThread);
        CloseHandle(notepad.hProcess);
        PrintTrio("with an idle program", "notepad.exe", withIdle);
        kulvetTotal += withKulvet.Total();
        idleTotal += withIdle.Total();
    }
    std::printf("  Kulvet's trio / the idle program's: %.2f (over %d rounds)\n",
                idleTotal > 0 ? kulvetTotal / idleTotal : 0.0, kRounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resting_bench_windows KULVET_EXE (a Unix path)\n");
        return 2;
    }
    PaintedWindow painted({100, 100, 300, 200}, 0x000000FF, 0x00FF0000);
    double still = 0;
    {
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
        still = CpuSeconds(process) - stillStart;
        const double hostStill = HostCpuSeconds(hostStat) - hostStillStart;
        std::printf(
            "pointer and screen still 10 s   kulvet.exe %5.2f %% of a core (its Linux process "
            "%5.2f "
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
            "pointer moving 100/s, %.1f s     kulvet.exe %5.2f %% of a core (its Linux process "
            "%5.2f "
            "%%), %d of 500 moves seen\n",
            seconds, moving / seconds * 100, hostMoving / seconds * 100, changes);
        CloseHandle(process);
    }
    if (still < 0) {
        return 1;
    }
    return CompareWithAnIdleProgram(argv[1]);
}
