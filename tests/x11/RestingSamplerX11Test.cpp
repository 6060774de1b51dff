// The live swatch follows every kind of change while the pointer stands
// still, and every kind of pointer move, with the program's own loop (which
// waits while nothing changes): under a window manager, under a compositing
// manager, and on a server without DAMAGE, where every pass reads.

#include <gtest/gtest.h>
#include <xcb/res.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "KulvetWindow.h"
#include "XvfbServer.h"

namespace {

using namespace std::chrono_literals;

struct Desktop {
    const char* name;
    // Empty also means that DAMAGE is available: the reopening test and the suite's name generator
    // both decide by that, so an option added for another purpose would mislead them.
    std::vector<std::string> serverOptions;
    bool compositor;
};

// GoogleTest finds this by its argument type and prints the name in reports, not the raw bytes of
// the struct.
void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.name;
}

// Each test gets its own server, desktop and program. The members are built in the order they are
// declared and destroyed in reverse, so the program goes first and the server last.
class RestingSampler : public testing::TestWithParam<Desktop> {
protected:
    XvfbServer server{640, 480, 24, GetParam().serverOptions};
    XTestClient client{server.Display()};
    // Runs during construction and uses the server's display, so it must stay below `server`.
    std::vector<std::unique_ptr<ChildProcess>> desktop = StartDesktop();
    std::unique_ptr<KulvetWindow> kulvet;

    void SetUp() override {
        // The background and the pointer are set before the program starts, so its first sample
        // has a known colour; the tests then begin from a swatch that has already settled.
        client.SetWallpaper(kRootBefore);
        client.MovePointer(20, 20);
        kulvet = std::make_unique<KulvetWindow>(server.Display());
        ASSERT_EQ(LiveSwatchBecomes(kRootBefore), kRootBefore);
    }

    std::vector<std::unique_ptr<ChildProcess>> StartDesktop() {
        std::vector<std::unique_ptr<ChildProcess>> processes;
        const std::vector<std::string> environment{"DISPLAY=" + server.Display()};
        processes.push_back(
            std::make_unique<ChildProcess>("/usr/bin/openbox", environment, "/dev/null"));
        if (GetParam().compositor) {
            processes.push_back(
                std::make_unique<ChildProcess>("/usr/bin/picom", environment, "/dev/null"));
        }
        // The managers give no sign of being ready, so they get a fixed time to take over the
        // display before windows are made.
        std::this_thread::sleep_for(700ms);
        return processes;
    }

    // Waits well inside the reader's one-second heartbeat, so that a change is
    // seen through its own report rather than by the next full pass.
    TColor LiveSwatchBecomes(TColor expected) {
        TColor shown = kulvet->Pixel(17, 18);
        // 70 waits of 10 ms are 700 ms, which leaves room below the one-second heartbeat.
        // Eventually would wait five seconds and so let a missed report pass.
        for (int i = 0; i < 70 && shown != expected; ++i) {
            std::this_thread::sleep_for(10ms);
            shown = kulvet->Pixel(17, 18);
        }
        return shown;
    }
    // Reads through the test's own connection, independently of the program's reader.
    TColor ScreenAt(int x, int y) { return client.Grab(x, y, 1, 1).front(); }

    static constexpr TColor kRootBefore = 0x00402010, kRootAfter = 0x00103050;
};

TEST_P(RestingSampler, SeesEveryChangeUnderAStillPointer) {
    SCOPED_TRACE(GetParam().name);
    {
        SCOPED_TRACE("the root background changes");
        client.SetWallpaper(kRootAfter);
        EXPECT_EQ(LiveSwatchBecomes(kRootAfter), kRootAfter);
    }
    constexpr TColor kPainted = 0x000080FF, kRepainted = 0x00FF8000;
    const xcb_window_t other = client.CreateColouredWindow(300, 380, 80, 80, kPainted);
    // The middle of the window, which covers 300 to 379 across and 380 to 459 down; from here to
    // the unmapping the pointer stays put.
    client.MovePointer(340, 420);
    {
        SCOPED_TRACE("another client's window repaints by drawing");
        EXPECT_EQ(LiveSwatchBecomes(kPainted), kPainted);
        client.DrawInWindow(other, kRepainted);
        EXPECT_EQ(LiveSwatchBecomes(kRepainted), kRepainted);
    }
    {
        SCOPED_TRACE("the window moves away and back");
        // At 500, 20 the window no longer reaches the pointer, so the root shows there.
        client.MoveWindow(other, 500, 20);
        EXPECT_EQ(LiveSwatchBecomes(kRootAfter), kRootAfter);
        client.MoveWindow(other, 300, 380);
        std::this_thread::sleep_for(100ms);
        // The expected colour is taken from the screen, because X does not promise that what was
        // drawn in a window outlives being moved. It only has to differ from the root, or the
        // window would not be back.
        const TColor shown = ScreenAt(340, 420);
        EXPECT_NE(shown, kRootAfter);
        EXPECT_EQ(LiveSwatchBecomes(shown), shown);
    }
    {
        SCOPED_TRACE("the window is unmapped");
        client.UnmapWindow(other);
        EXPECT_EQ(LiveSwatchBecomes(kRootAfter), kRootAfter);
    }
    {
        SCOPED_TRACE("the program's own current swatch changes under the pointer");
        // Now the live swatch samples the program's own window, so a change made by the program
        // itself has to be noticed like one from another client.
        client.MovePointer(kulvet->ScreenX(17), kulvet->ScreenY(58));
        const TColor before = kulvet->SwatchBecomes(clWhite);
        ASSERT_EQ(before, clWhite);
        EXPECT_EQ(LiveSwatchBecomes(before), before);
        kulvet->Key("ctrl+bracketleft");  // brighter: the fields' 0, 0, 0 become 8, 8, 8
        const TColor after = kulvet->SwatchBecomes(0x00080808);
        ASSERT_EQ(after, TColor{0x00080808});
        EXPECT_EQ(LiveSwatchBecomes(after), after);
    }
}

// The pointer alternates between two windows side by side, 20 to 79 and 80 to 139 across, so each
// move has to change the swatch. Both ways of moving go in both directions, since a warp is not
// input from a device and may be reported differently.
TEST_P(RestingSampler, FollowsThePointerMovedByXTestAndByAWarp) {
    SCOPED_TRACE(GetParam().name);
    constexpr TColor kLeft = 0x0000C000, kRight = 0x00C000C0;
    client.CreateColouredWindow(20, 400, 60, 60, kLeft);
    client.CreateColouredWindow(80, 400, 60, 60, kRight);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        client.MovePointer(50, 430);
        EXPECT_EQ(LiveSwatchBecomes(kLeft), kLeft) << "moved by XTest";
        client.WarpPointer(110, 430);
        EXPECT_EQ(LiveSwatchBecomes(kRight), kRight) << "warped by another client";
        client.WarpPointer(50, 430);
        EXPECT_EQ(LiveSwatchBecomes(kLeft), kLeft) << "warped by another client";
        client.MovePointer(110, 430);
        EXPECT_EQ(LiveSwatchBecomes(kRight), kRight) << "moved by XTest";
    }
}

// The X resources of every connection of the program's process.
struct ClientResources {
    // The part shared by all resource ids of the connection, enough to name it to xcb_kill_client.
    std::uint32_t base;
    int damages;
};
// Asks the server through the X-Resource extension which connections belong to `pid` and counts
// the damage objects of each. The result is empty if the server does not answer the first query.
std::vector<ClientResources> ResourcesOf(xcb_connection_t* c, pid_t pid) {
    std::vector<ClientResources> clients;
    // Client 0 asks about every connection, so the process is picked out by its id below.
    const xcb_res_client_id_spec_t all{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> ids(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &all), nullptr),
        &std::free);
    if (!ids) {
        return clients;
    }
    // The server names resource types by atom, so the type's name is turned into one before the
    // counts are compared.
    const xcb_atom_t damage = [c] {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "DamageExt"), nullptr), &std::free);
        return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    }();
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        // A process id is a single 32-bit value; an entry of another length carries none to
        // compare.
        if (xcb_res_client_id_value_value_length(it.data) != 1 ||
            *xcb_res_client_id_value_value(it.data) != static_cast<std::uint32_t>(pid)) {
            continue;
        }
        const auto& [owner, valueLength] = *it.data;  // which client, and its id's length
        ClientResources client{owner.client, 0};
        std::unique_ptr<xcb_res_query_client_resources_reply_t, decltype(&std::free)> resources(
            xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, client.base),
                                                 nullptr),
            &std::free);
        for (auto type = xcb_res_query_client_resources_types_iterator(resources.get());
             resources && type.rem; xcb_res_type_next(&type)) {
            if (type.data->resource_type == damage) {
                client.damages += static_cast<int>(type.data->count);
            }
        }
        clients.push_back(client);
    }
    return clients;
}

// Cuts the screen reader's connection from outside, then checks that the next change is still seen
// in time, that the damage object is set up again and that a second change arrives too.
TEST_P(RestingSampler, ChangesAreSeenAgainAfterTheScreenConnectionIsReopened) {
    SCOPED_TRACE(GetParam().name);
    xcb_connection_t* c = client.Connection();
    const std::uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    // Clearing the bits a client may choose leaves its base: with a mask of 0x001FFFFF, window
    // 0x00600007 belongs to client 0x00600000. That connection is spared below, or the program
    // would lose its window.
    const std::uint32_t windowClient = kulvet->Geometry().window & ~mask;
    const bool hasDamage = GetParam().serverOptions.empty();
    const auto damagesHeld = [&] {
        int count = 0;
        for (const auto& held : ResourcesOf(c, kulvet->Process().Pid())) {
            count += held.damages;
        }
        return count;
    };
    EXPECT_EQ(damagesHeld(), hasDamage ? 1 : 0);
    // Every connection but the window's: the screen reader's.
    for (const auto& held : ResourcesOf(c, kulvet->Process().Pid())) {
        if (held.base != windowClient) {
            xcb_kill_client(c, held.base);
        }
    }
    // xcb_kill_client only queues its request, so the kills are pushed through before the
    // wallpaper changes.
    client.Sync();
    client.SetWallpaper(kRootAfter);
    EXPECT_EQ(LiveSwatchBecomes(kRootAfter), kRootAfter);
    // Polled, as the new connection may show the colour before its damage object is counted.
    EXPECT_EQ(Eventually(hasDamage ? 1 : 0, damagesHeld), hasDamage ? 1 : 0)
        << "the reopened connection watches the screen again";
    client.SetWallpaper(kRootBefore);
    EXPECT_EQ(LiveSwatchBecomes(kRootBefore), kRootBefore);
    EXPECT_TRUE(kulvet->Process().Running());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, RestingSampler,
    testing::Values(Desktop{"window manager", {}, false},
                    Desktop{"window manager and compositing manager", {}, true},
                    Desktop{"server without DAMAGE", {"-extension", "DAMAGE"}, false}),
    [](const testing::TestParamInfo<Desktop>& info) {
        // Test names may not contain spaces, so the names in Desktop cannot serve here. The
        // compositor is asked first because its server options are empty too.
        return std::string(info.param.compositor              ? "Compositing"
                           : info.param.serverOptions.empty() ? "WindowManager"
                                                              : "NoDamage");
    });

}  // namespace
