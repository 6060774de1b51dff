// The portal conversation against a stand-in portal (FakeScreenCastPortal) on
// a private D-Bus daemon: every way it can end, without a desktop.

#include "screen/wayland/ScreenCastSession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Children die with the test, also when it crashes.
void DieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Runs the event loop until `done` holds, for at most a few seconds.
bool WaitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    QTimer tick;  // wakes the loop to look at the deadline
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A dbus-daemon of our own for the whole run: QtDBus keeps its session bus
// connection once made, so every case shares it. Its configuration names no
// service folders, as the stock session one would start the real portal
// whenever the stand-in is away.
class PrivateBus final : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString config = folder_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(folder_.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();

        daemon_ = std::make_unique<QProcess>();
        daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithParent(*daemon_);
        daemon_->start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config,
                        QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        ASSERT_TRUE(daemon_->waitForStarted(5000)) << "dbus-daemon (package dbus-daemon) is needed";
        while (!daemon_->canReadLine() && daemon_->waitForReadyRead(5000)) {
        }
        const QByteArray address = daemon_->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qunsetenv("DBUS_STARTER_ADDRESS");
        qunsetenv("DBUS_STARTER_BUS_TYPE");
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    void TearDown() override {
        if (daemon_) {
            daemon_->kill();
            daemon_->waitForFinished(5000);
            daemon_.reset();
        }
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> daemon_;
};

// The stand-in portal, answering as `mode` says, while in scope.
class FakePortal final {
public:
    explicit FakePortal(const QString& mode) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithParent(process_);
        process_.start(QStringLiteral(FAKE_PORTAL), {mode});
        ready_ = process_.waitForStarted(5000) &&
                 WaitFor([this] { return process_.canReadLine(); }) &&
                 process_.readLine().trimmed() == "ready";
    }
    ~FakePortal() {
        process_.kill();
        process_.waitForFinished(5000);
        // Free for the next case's stand-in.
        WaitFor([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortal);
        });
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool Ready() const { return ready_; }

    // The portal calls it had, in order. Our earlier messages reach it first,
    // and its earlier messages reach us before this answer.
    QStringList Calls() const {
        const QDBusMessage reply = Control(QStringLiteral("Calls"));
        return reply.arguments().isEmpty() ? QStringList{QStringLiteral("(no answer)")}
                                           : reply.arguments().first().toStringList();
    }
    void CloseSession() const { Control(QStringLiteral("CloseSession")); }

private:
    static QDBusMessage Control(const QString& method) {
        return QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kPortal, QStringLiteral("/org/kulvet/test"),
                                           QStringLiteral("org.kulvet.test.FakePortal"), method),
            QDBus::Block, 5000);
    }

    QProcess process_;
    bool ready_ = false;
};

// What the handlers saw, in order.
class Record final {
public:
    Record() = default;
    ~Record() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    ScreenCastSession::Handlers Handlers() {
        ScreenCastSession::Handlers handlers;
        handlers.onStarted = [this](int fd, std::vector<SharedMonitor> monitors) {
            events.push_back("started");
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = fd;
            this->monitors = std::move(monitors);
        };
        handlers.onFailed = [this](const std::string& why) {
            events.push_back("failed");
            reason = why;
        };
        handlers.onEnded = [this] { events.push_back("ended"); };
        handlers.onRestoreToken = [this](const std::string& given) {
            events.push_back("token");
            token = given;
        };
        return handlers;
    }

    bool Saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool Settled() const { return Saw("started") || Saw("failed"); }
    bool HoldsDescriptor() const { return fd_ >= 0 && ::fcntl(fd_, F_GETFD) != -1; }

    std::vector<std::string> events;
    std::string reason;
    std::string token;
    std::vector<SharedMonitor> monitors;

private:
    int fd_ = -1;
};

// Lets whatever the stand-in sent so far reach the handlers, so that a
// handler running twice shows.
QStringList Drain(const FakePortal* portal) {
    QStringList calls;
    for (int i = 0; i < 2; ++i) {
        if (portal) {
            calls = portal->Calls();
        } else {
            QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortal);
        }
        QCoreApplication::processEvents();
    }
    return calls;
}

struct Ending {
    const char* name;
    const char* mode;      // how the stand-in answers; null for no portal at all
    bool closedByDesktop;  // the desktop ends the session once it runs
    std::vector<std::string> events;
    const char* because;  // in the failure's reason
    bool closesSession;   // Kulvet tells the desktop to end the session
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class ScreenCastSessionEnds : public testing::TestWithParam<Ending> {};

TEST_P(ScreenCastSessionEnds, EachHandlerAtMostOnceWithAReason) {
    const Ending& c = GetParam();
    std::optional<FakePortal> portal;
    if (c.mode != nullptr) {
        portal.emplace(QString::fromLatin1(c.mode));
        ASSERT_TRUE(portal->Ready());
    }
    Record record;
    ScreenCastSession session("saved-token", record.Handlers());
    session.Begin("");
    ASSERT_TRUE(WaitFor([&] { return record.Settled(); }));
    if (c.closedByDesktop) {
        ASSERT_TRUE(record.Saw("started"));
        portal->CloseSession();
        ASSERT_TRUE(WaitFor([&] { return record.Saw("ended"); }));
    }
    const QStringList calls = Drain(portal ? &*portal : nullptr);
    EXPECT_EQ(record.events, c.events);
    if (record.Saw("failed")) {
        EXPECT_NE(record.reason.find(c.because), std::string::npos) << record.reason;
    }
    EXPECT_EQ(calls.contains(QStringLiteral("Session.Close")), c.closesSession)
        << calls.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Portal, ScreenCastSessionEnds,
    testing::Values(
        Ending{"NoPortal", nullptr, false, {"failed"}, "no desktop portal", false},
        Ending{"MethodError", "create-error", false, {"failed"}, "CreateSession", false},
        Ending{"NoMetadataCursor", "no-metadata", false, {"failed"}, "pointer position", false},
        Ending{"NoScreenCastBackend", "no-backend", false, {"failed"}, "no screen sharing", false},
        Ending{"Cancelled", "cancel", false, {"failed"}, "cancelled", true},
        Ending{"ClosedBeforeStart", "close-before-start", false, {"failed"}, "closed", false},
        // The token still counts: the old one is used up.
        Ending{"NoMonitor", "no-streams", false, {"token", "failed"}, "no monitor", true},
        Ending{"MisshapenStreams",
               "misshapen-streams",
               false,
               {"token", "failed"},
               "no monitor",
               true},
        Ending{"NoPipeWire", "remote-error", false, {"token", "failed"}, "PipeWire", true},
        Ending{"ClosedWhileStreaming", "good", true, {"token", "started", "ended"}, "", false}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

struct Conversation {
    const char* mode;
    std::string parentWindow;
    QStringList calls;
    std::vector<std::string> events;
};

// What Kulvet asks for, and what it takes from a share that starts.
TEST(ScreenCastSession, AsksForEveryMonitorWithThePointerAndKeepsThePermission) {
    const Conversation conversations[] = {
        {"good",
         "x11:1a00004",
         {"CreateSession",
          "SelectSources cursor_mode=4 multiple=true persist_mode=2 restore_token=saved-token "
          "types=1",
          "Start parent_window=x11:1a00004", "OpenPipeWireRemote"},
         {"token", "started"}},
        // Version 3 knows no persistence: the saved token is not sent.
        {"version3",
         "",
         {"CreateSession", "SelectSources cursor_mode=4 multiple=true types=1",
          "Start parent_window=", "OpenPipeWireRemote"},
         {"started"}},
    };
    for (const Conversation& c : conversations) {
        SCOPED_TRACE(c.mode);
        FakePortal portal(QString::fromLatin1(c.mode));
        ASSERT_TRUE(portal.Ready());
        Record record;
        {
            ScreenCastSession session("saved-token", record.Handlers());
            session.Begin(c.parentWindow);
            ASSERT_TRUE(WaitFor([&] { return record.Settled(); }));
            EXPECT_EQ(portal.Calls(), c.calls);
            EXPECT_EQ(record.events, c.events);
            EXPECT_TRUE(record.HoldsDescriptor());
            ASSERT_EQ(record.monitors.size(), 1u);
            const SharedMonitor& m = record.monitors[0];
            EXPECT_EQ(m.node, 42u);
            EXPECT_TRUE(m.hasPosition);
            EXPECT_EQ(m.x, 10);
            EXPECT_EQ(m.y, 20);
            EXPECT_TRUE(m.hasSize);
            EXPECT_EQ(m.width, 640);
            EXPECT_EQ(m.height, 480);
        }
        EXPECT_EQ(record.token, c.mode == std::string("good") ? "token-after-start" : "");
        // Gone, so the desktop stops showing the share.
        EXPECT_EQ(portal.Calls().last(), QStringLiteral("Session.Close"));
    }
}

TEST(ScreenCastSession, TakesAPlaceOrSizeOnlyAsAPairOfIntegers) {
    FakePortal portal(QStringLiteral("odd-properties"));
    ASSERT_TRUE(portal.Ready());
    Record record;
    ScreenCastSession session("", record.Handlers());
    session.Begin("");
    ASSERT_TRUE(WaitFor([&] { return record.Settled(); }));
    ASSERT_EQ(record.monitors.size(), 3u);
    EXPECT_TRUE(record.monitors[0].hasPosition && record.monitors[0].hasSize);
    for (const SharedMonitor& m : {record.monitors[1], record.monitors[2]}) {
        SCOPED_TRACE(m.node);
        EXPECT_FALSE(m.hasPosition);  // a string for 43, missing for 44
        EXPECT_FALSE(m.hasSize);      // (uu) for 43
    }
}

TEST(ScreenCastSession, ClosedBeforeTheAnswersRunsNoHandler) {
    FakePortal portal(QStringLiteral("good"));
    ASSERT_TRUE(portal.Ready());
    Record record;
    ScreenCastSession session("", record.Handlers());
    session.Begin("");
    session.Close();
    const QStringList calls = Drain(&portal);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(record.events.empty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new PrivateBus);  // owned by GoogleTest
    return RUN_ALL_TESTS();
}
