// The program leaves the user's files alone: the colour dialog, opened,
// cancelled and confirmed, writes nothing, not even Qt's own settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "KulvetWindow.h"
#include "XvfbServer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every file and folder below `root`, with the bytes of each file.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string bytes = "(folder)";
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << file.rdbuf();
            bytes = content.str();
        }
        entries[fs::relative(entry.path(), root).string()] = bytes;
    }
    return entries;
}

TEST(UserFiles, TheColourDialogLeavesThemAsTheyWere) {
    const fs::path home = fs::temp_directory_path() / ("kulvet-home-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    {
        // Custom colours another Qt program saved.
        std::ofstream conf(home / ".config" / "QtProject.conf");
        conf << "[Qt]\ncustomColors\\0=4294901760\ncustomColors\\1=4278255360\n"
                "customColors\\2=4278190335\n";
    }
    const auto before = Snapshot(home);

    {
        XvfbServer server(640, 480, 24);
        // A desktop session has its bus; without one, libdbus would start one
        // and note it in the home folder.
        KulvetWindow kulvet(
            server.Display(),
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string()});
        kulvet.Key("ctrl+s");
        std::this_thread::sleep_for(700ms);
        kulvet.Key("Escape");  // cancel
        kulvet.Key("ctrl+s");
        std::this_thread::sleep_for(700ms);
        kulvet.Key("Return");  // confirm
        kulvet.Key("ctrl+q");
        EXPECT_EQ(kulvet.Process().WaitForExit(10), 0);
    }

    EXPECT_EQ(Snapshot(home), before);
    fs::remove_all(home);
}

}  // namespace
