// What a screen reader meets in the window, read as one reads it: through the
// accessibility bus (AT-SPI) of a private session, with libatspi, while the
// real program runs on the test's own X server with Qt's accessibility on.

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AccessibilityBus.h"
#include "KulvetWindow.h"
#include "XvfbServer.h"

// The main loop libatspi runs in, which it looks at to know whether to keep what it reads.
extern "C" GMainLoop* atspi_main_loop;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

std::string Take(gchar* text) {
    std::string taken = text != nullptr ? text : "";
    g_free(text);
    return taken;
}

std::string NameOf(AtspiAccessible* node) {
    return Take(atspi_accessible_get_name(node, nullptr));
}
std::string RoleOf(AtspiAccessible* node) {
    return Take(atspi_accessible_get_role_name(node, nullptr));
}
std::string DescriptionOf(AtspiAccessible* node) {
    return Take(atspi_accessible_get_description(node, nullptr));
}
bool Has(AtspiAccessible* node, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool has = states != nullptr && atspi_state_set_contains(states, state);
    if (states != nullptr) {
        g_object_unref(states);
    }
    return has;
}

std::vector<Node> ChildrenOf(AtspiAccessible* node) {
    std::vector<Node> children;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            children.emplace_back(child);
        }
    }
    return children;
}

// The first node below `node`, depth first, for which `match` holds.
Node Find(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& match) {
    for (Node& child : ChildrenOf(node)) {
        if (match(child.get())) {
            return std::move(child);
        }
        if (Node found = Find(child.get(), match)) {
            return found;
        }
    }
    return nullptr;
}

// Lets libatspi take what the bus has brought for `time`.
void Pump(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < end);
}

// Reads `read` until it gives `expected`, for five seconds at most, keeping
// the bus moving; returns the last value.
std::string Becomes(const std::string& expected, const std::function<std::string()>& read) {
    std::string value = read();
    for (int i = 0; i < 250 && value != expected; ++i) {
        Pump(20ms);
        value = read();
    }
    return value;
}

// libatspi keeps the names and descriptions it has read, and reads them again
// only when the program announces a change, while its main loop exists: as a
// screen reader runs. Its own atspi_event_main (2.46) never frees that loop,
// so `body` runs with a loop of this test's making in its place.
void AsAReader(const std::function<void()>& body) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    atspi_main_loop = loop;
    body();
    atspi_main_loop = nullptr;
    g_main_loop_unref(loop);
}

class ScreenReader : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<XvfbServer>(640, 480, 24);
        bus_ = std::make_unique<AccessibilityBus>(server_->Display());
        // This process reads the bus it was given, never one from the environment it ran in.
        setenv("AT_SPI_BUS_ADDRESS", bus_->Address().c_str(), 1);
        atspi_init();
    }
    static void TearDownTestSuite() {
        atspi_exit();
        bus_.reset();
        server_.reset();
    }

    void SetUp() override {
        std::vector<std::string> environment = bus_->Environment();
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        kulvet_ = std::make_unique<KulvetWindow>(server_->Display(), environment);
        window_ = FindWindow();
        ASSERT_TRUE(window_) << "the window never appeared on the accessibility bus";
    }
    void TearDown() override {
        window_.reset();
        kulvet_.reset();
    }

    // The program's window as the registry lists it.
    Node FindWindow() {
        const Node desktop(atspi_get_desktop(0));
        // By the clock: a call to a registry that does not answer takes its own time.
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline) {
            for (Node& app : ChildrenOf(desktop.get())) {
                if (atspi_accessible_get_process_id(app.get(), nullptr) ==
                    static_cast<guint>(kulvet_->Process().Pid())) {
                    if (Node window = Find(app.get(), [](AtspiAccessible* node) {
                            return NameOf(node) == "Kulvet";
                        })) {
                        return window;
                    }
                }
            }
            Pump(20ms);
        }
        return nullptr;
    }

    Node Named(const std::string& name) {
        return Find(window_.get(), [&](AtspiAccessible* node) { return NameOf(node) == name; });
    }

    static std::unique_ptr<XvfbServer> server_;
    static std::unique_ptr<AccessibilityBus> bus_;
    std::unique_ptr<KulvetWindow> kulvet_;
    Node window_;
};

std::unique_ptr<XvfbServer> ScreenReader::server_;
std::unique_ptr<AccessibilityBus> ScreenReader::bus_;

// The picture of a colour as the swatches describe it.
std::string Described(int red, int green, int blue) {
    char text[64];
    std::snprintf(text, sizeof text, "#%02X%02X%02X (R)%d (G)%d (B)%d", red, green, blue, red,
                  green, blue);
    return text;
}

// Two colours the test paints beside each other, away from the window.
constexpr TColor kFirst = 0x00336699, kSecond = 0x00CCAA11;  // #996633 and #11AACC
const std::string kFirstDescribed = Described(0x99, 0x66, 0x33);
const std::string kSecondDescribed = Described(0x11, 0xAA, 0xCC);
constexpr int kFirstX = 40, kSecondX = 90, kColourY = 420;

const char* const kLiveCode = "ポインタ位置の色";
const char* const kCurrentCode = "現在の色";
const char* const kLiveSwatch = "ポインタ位置の色見本";
const char* const kCurrentSwatch = "現在の色見本";

TEST_F(ScreenReader, MeetsEveryControlByNameAndRoleAndNothingHidden) {
    EXPECT_EQ(RoleOf(window_.get()), "frame");
    const Node area = Find(window_.get(), [](AtspiAccessible* node) {
        return NameOf(node) == "(R)" && RoleOf(node) == "label";
    });
    ASSERT_TRUE(area);
    const Node client(atspi_accessible_get_parent(area.get(), nullptr));
    std::vector<std::pair<std::string, std::string>> seen;
    for (const Node& control : ChildrenOf(client.get())) {
        seen.emplace_back(RoleOf(control.get()), NameOf(control.get()));
    }
    // The form's order; the hidden refresh button is not among them.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"label", "(R)"},          {"label", "(G)"},
        {"label", "(B)"},          {"label", "↓"},
        {"label", "取得(F1)"},     {"text", "(R)"},
        {"text", "(G)"},           {"text", "(B)"},
        {"text", kLiveCode},       {"text", kCurrentCode},
        {"image", kLiveSwatch},    {"image", kCurrentSwatch},
        {"push button", "明るく"}, {"push button", "暗く"},
        {"push button", "Webｶﾗｰ"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(Named("New"));
    // A swatch that refuses the caret is still no unavailable control.
    const Node live = Named(kLiveSwatch);
    ASSERT_TRUE(live);
    EXPECT_TRUE(Has(live.get(), ATSPI_STATE_ENABLED));
}

TEST_F(ScreenReader, HearsEachDecimalFieldLabelledByItsColumnHead) {
    for (const char* head : {"(R)", "(G)", "(B)"}) {
        const Node field = Find(window_.get(), [&](AtspiAccessible* node) {
            return NameOf(node) == head && RoleOf(node) == "text";
        });
        ASSERT_TRUE(field) << head;
        std::vector<std::string> labels;
        GArray* relations = atspi_accessible_get_relation_set(field.get(), nullptr);
        for (guint i = 0; relations != nullptr && i < relations->len; ++i) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
            if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
                for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                    const Node label(atspi_relation_get_target(relation, t));
                    labels.push_back(RoleOf(label.get()) + " " + NameOf(label.get()));
                }
            }
            g_object_unref(relation);
        }
        if (relations != nullptr) {
            g_array_free(relations, TRUE);
        }
        EXPECT_EQ(labels, std::vector<std::string>{std::string("label ") + head});
    }
}

TEST_F(ScreenReader, HearsTheTabOrderByName) {
    const auto focused = [&] {
        const Node node =
            Find(window_.get(), [](AtspiAccessible* n) { return Has(n, ATSPI_STATE_FOCUSED); });
        return node ? NameOf(node.get()) : std::string("(nothing)");
    };
    EXPECT_EQ(Becomes(kCurrentCode, focused), kCurrentCode);
    for (const char* next : {"(R)", "(G)", "(B)", "明るく", "暗く", "Webｶﾗｰ", kCurrentCode}) {
        kulvet_->Key("Tab");
        EXPECT_EQ(Becomes(next, focused), next);
    }
}

// Counts the description changes and text insertions the program announces, by name.
struct Announcements {
    std::map<std::string, int> descriptions;
    std::map<std::string, int> texts;

    static void Heard(AtspiEvent* event, void* data) {
        auto* self = static_cast<Announcements*>(data);
        const std::string type = event->type;
        const std::string name = NameOf(event->source);
        if (type.rfind("object:property-change:accessible-description", 0) == 0) {
            ++self->descriptions[name];
        } else if (type.rfind("object:text-changed:insert", 0) == 0) {
            ++self->texts[name];
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
};

// A reader's listening to the program's changes while it lives; the program
// sends them only while someone listens.
class Listening final {
public:
    explicit Listening(Announcements& heard)
        : listener_(atspi_event_listener_new(&Announcements::Heard, &heard, nullptr)) {
        for (const char* type : kTypes) {
            atspi_event_listener_register(listener_, type, nullptr);
        }
        Pump(300ms);  // the registry tells the program
    }
    ~Listening() {
        for (const char* type : kTypes) {
            atspi_event_listener_deregister(listener_, type, nullptr);
        }
        g_object_unref(listener_);
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    static constexpr const char* kTypes[] = {"object:property-change:accessible-description",
                                             "object:text-changed:insert"};
    AtspiEventListener* listener_;
};

TEST_F(ScreenReader, ReadsBothSwatchesAsTheirColoursChange) {
    // As a reader: libatspi keeps what it read until the program tells of a change.
    AsAReader([&] {
        Announcements heard;
        const Listening listening(heard);
        XTestClient& client = kulvet_->Client();
        client.CreateColouredWindow(20, 400, 50, 50, kFirst);
        client.CreateColouredWindow(70, 400, 50, 50, kSecond);
        const Node live = Named(kLiveSwatch);
        const Node current = Named(kCurrentSwatch);
        ASSERT_TRUE(live && current);
        const auto liveSays = [&] { return DescriptionOf(live.get()); };
        const auto currentSays = [&] { return DescriptionOf(current.get()); };
        EXPECT_EQ(currentSays(), Described(255, 255, 255));

        client.MovePointer(kFirstX, kColourY);
        EXPECT_EQ(Becomes(kFirstDescribed, liveSays), kFirstDescribed);
        kulvet_->Key("F1");
        EXPECT_EQ(Becomes(kFirstDescribed, currentSays), kFirstDescribed);

        // The live swatch follows the pointer; the current colour stays.
        client.MovePointer(kSecondX, kColourY);
        EXPECT_EQ(Becomes(kSecondDescribed, liveSays), kSecondDescribed);
        client.MovePointer(kFirstX, kColourY);
        EXPECT_EQ(Becomes(kFirstDescribed, liveSays), kFirstDescribed);
        EXPECT_EQ(currentSays(), kFirstDescribed);

        kulvet_->TypeCode("#123456");
        EXPECT_EQ(Becomes(Described(0x12, 0x34, 0x56), currentSays), Described(0x12, 0x34, 0x56));
        kulvet_->Key("ctrl+bracketleft");  // brighter: 8 more in each component
        EXPECT_EQ(Becomes(Described(0x1A, 0x3C, 0x5E), currentSays), Described(0x1A, 0x3C, 0x5E));
    });
}

TEST_F(ScreenReader, IsToldOfTheLiveSwatchAtMostTwiceASecond) {
    AsAReader([&] {
        Announcements heard;
        const Listening listening(heard);
        XTestClient& client = kulvet_->Client();
        client.CreateColouredWindow(20, 400, 50, 50, kFirst);
        client.CreateColouredWindow(70, 400, 50, 50, kSecond);
        const Node live = Named(kLiveSwatch);
        ASSERT_TRUE(live);
        client.MovePointer(kSecondX, kColourY);
        EXPECT_EQ(Becomes(kSecondDescribed, [&] { return DescriptionOf(live.get()); }),
                  kSecondDescribed);
        Pump(600ms);  // past the swatch's quiet interval: what follows starts afresh
        heard = {};

        const auto start = Clock::now();
        for (int move = 0; move <= 60; ++move) {
            client.MovePointer(move % 2 == 0 ? kFirstX : kSecondX, kColourY);
            Pump(25ms);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The last colour is told once the moves stop.
        EXPECT_EQ(Becomes(kFirstDescribed, [&] { return DescriptionOf(live.get()); }),
                  kFirstDescribed);
        Pump(1000ms);
        std::printf(
            "%.1f s of moves: the live code changed %d times, the live swatch was told of %d\n",
            seconds, heard.texts[kLiveCode], heard.descriptions[kLiveSwatch]);

        // The live code changed with nearly every move; the swatch was told of
        // it at once, then at most once each half second, the last colour
        // after the moves stopped: 2 a second and 2 more, and one for the
        // delivery of a notice that a loaded machine holds back.
        EXPECT_GE(heard.texts[kLiveCode], 30) << "the live colour hardly changed";
        EXPECT_GE(heard.descriptions[kLiveSwatch], 1);
        EXPECT_LE(heard.descriptions[kLiveSwatch], static_cast<int>(seconds * 2) + 3)
            << "over " << seconds << " s";
        EXPECT_EQ(heard.descriptions[kCurrentSwatch], 0);
    });
}

}  // namespace
