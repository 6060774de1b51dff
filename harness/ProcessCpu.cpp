/*
 * Reads a whole stat file into a string and adds up its two CPU time fields, turned from clock
 * ticks into seconds.
 */
#include "ProcessCpu.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

double StatCpuSeconds(const std::string& statPath) {
    std::ifstream in(statPath);
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields count from after it.
    const std::size_t end = stat.rfind(')');
    // A file that cannot be opened gives an empty string, which has no ')' and so reads as 0.
    if (end == std::string::npos || end + 2 > stat.size()) {
        return 0;
    }
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {  // utime, stime
            ticks += std::stod(field);
        }
    }
    // At 100 ticks a second, 250 ticks give 2.5 seconds.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(pid_t pid) {
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}
