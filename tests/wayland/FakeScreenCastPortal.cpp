// A stand-in for the desktop portal's ScreenCast interface, for the tests of
// ScreenCastSession on a private session bus. The first argument chooses how
// it answers (see Mode); it prints "ready" once it owns the portal's name.
// org.kulvet.test.FakePortal at /org/kulvet/test lists the calls it had and
// closes the session from the desktop's side.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
// No Request or Session signal is declared on a class here: these two names label signals built by
// hand, and no request object is ever registered on the bus.
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

}  // namespace

// A stream property such as a position: (ii), or (uu) for a misshapen one.
template <typename T>
struct Pair {
    T first = 0;
    T second = 0;
};
using IntPair = Pair<std::int32_t>;
using UIntPair = Pair<std::uint32_t>;

// The order of the streamed fields is the D-Bus signature, so two int32 values inside a structure
// give (ii) and two uint32 values (uu).
template <typename T>
QDBusArgument& operator<<(QDBusArgument& argument, const Pair<T>& pair) {
    argument.beginStructure();
    argument << pair.first << pair.second;
    argument.endStructure();
    return argument;
}
template <typename T>
const QDBusArgument& operator>>(const QDBusArgument& argument, Pair<T>& pair) {
    argument.beginStructure();
    argument >> pair.first >> pair.second;
    argument.endStructure();
    return argument;
}

// One entry of Start's `streams`, (ua{sv}) as the portal sends it.
struct Stream {
    std::uint32_t node = 0;
    QVariantMap properties;
};
// Node first, then properties: swapping them would change the signature from (ua{sv}) and a client
// would no longer recognise the entry.
QDBusArgument& operator<<(QDBusArgument& argument, const Stream& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, Stream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

// A stream entry of the wrong shape, (us).
struct NamedStream {
    std::uint32_t node = 0;
    QString name;
};
QDBusArgument& operator<<(QDBusArgument& argument, const NamedStream& stream) {
    argument.beginStructure();
    argument << stream.node << stream.name;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, NamedStream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.name;
    argument.endStructure();
    return argument;
}

// Q_DECLARE_METATYPE has to stand outside any namespace, which is why the types it names are kept
// out of the anonymous ones. QVariant::fromValue and the registration in main rely on it.
Q_DECLARE_METATYPE(IntPair)
Q_DECLARE_METATYPE(UIntPair)
Q_DECLARE_METATYPE(Stream)
Q_DECLARE_METATYPE(NamedStream)

namespace {

// How the stand-in answers.
enum class Mode {
    Good,              // version 4, one monitor and a restore token
    Version3,          // no persistence, so no restore token
    OddProperties,     // stream properties missing or of the wrong type
    CreateError,       // CreateSession answers with an error
    NoMetadata,        // AvailableCursorModes without metadata
    NoBackend,         // ScreenCast exported with no source type and no cursor mode
    Cancel,            // the user cancels the share dialog
    CloseBeforeStart,  // the session closes instead of Start's answer
    NoStreams,         // Start shares nothing
    MisshapenStreams,  // `streams` of the wrong type
    RemoteError,       // OpenPipeWireRemote answers with an error
};

// Matches the whole name, case included. With no match `mode` is left as it was and main prints
// the usage, so a new Mode needs a row here to be reachable.
bool ParseMode(const QString& name, Mode& mode) {
    const struct {
        const char* name;
        Mode mode;
    } modes[] = {
        {"good", Mode::Good},
        {"version3", Mode::Version3},
        {"odd-properties", Mode::OddProperties},
        {"create-error", Mode::CreateError},
        {"no-metadata", Mode::NoMetadata},
        {"no-backend", Mode::NoBackend},
        {"cancel", Mode::Cancel},
        {"close-before-start", Mode::CloseBeforeStart},
        {"no-streams", Mode::NoStreams},
        {"misshapen-streams", Mode::MisshapenStreams},
        {"remote-error", Mode::RemoteError},
    };
    for (const auto& m : modes) {
        if (name == QLatin1String(m.name)) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

QVariant Property(std::int32_t first, std::int32_t second) {
    return QVariant::fromValue(IntPair{first, second});
}

// A portal session; the client may close it.
class Session final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    // Writes into the list ScreenCast owns, so a client's Close appears in order among the portal
    // calls. The list has to outlive this object.
    explicit Session(QStringList& calls) : calls_(calls) {}

public slots:
    void Close() { calls_.append(QStringLiteral("Session.Close")); }

private:
    QStringList& calls_;
};

// A client is expected to go through CreateSession, SelectSources, Start and OpenPipeWireRemote.
// The first three return a request path at once and give their results in a later Response signal;
// the last answers directly. The order is not enforced, calls are simply logged as they come, and
// mode_ decides where the exchange goes wrong. QDBusContext supplies the caller's name and the
// error replies, and works only while a D-Bus call is being handled.
class ScreenCast final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ Version)
    Q_PROPERTY(uint AvailableCursorModes READ CursorModes)
    Q_PROPERTY(uint AvailableSourceTypes READ SourceTypes)

public:
    ScreenCast(Mode mode, QDBusConnection bus) : mode_(mode), bus_(std::move(bus)) {}

    uint Version() const { return mode_ == Mode::Version3 ? 3 : 4; }
    uint CursorModes() const {
        // The metadata mode is the bit worth 4: 7 offers it, 3 is the same set without it.
        return mode_ == Mode::NoBackend ? 0 : mode_ == Mode::NoMetadata ? 3 : 7;
    }
    uint SourceTypes() const { return mode_ == Mode::NoBackend ? 0 : 7; }
    const QStringList& Calls() const { return calls_; }

    // The desktop ends the session, as its "stop sharing" control does.
    void CloseSession() {
        // An empty path means no open session, so closing before CreateSession, or a second time,
        // sends nothing.
        if (sessionPath_.isEmpty()) {
            return;
        }
        QDBusMessage closed =
            QDBusMessage::createSignal(sessionPath_, kSession, QStringLiteral("Closed"));
        closed << QVariantMap();
        bus_.send(closed);
        bus_.unregisterObject(sessionPath_);
        sessionPath_.clear();
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        calls_.append(QStringLiteral("CreateSession"));
        if (mode_ == Mode::CreateError) {
            // Once an error reply is sent, Qt ignores the slot's return value, so the empty path
            // below does not reach the client.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return {};
        }
        sessionPath_ = ObjectPath(QStringLiteral("session"),
                                  options.value(QStringLiteral("session_handle_token")));
        session_ = std::make_unique<Session>(calls_);
        bus_.registerObject(sessionPath_, session_.get(), QDBusConnection::ExportAllSlots);
        // sessionPath_ is a QString, so the handle travels as a string (s) and not as an object
        // path (o).
        return Respond(options, 0, {{QStringLiteral("session_handle"), sessionPath_}});
    }

    QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options) {
        QString call = QStringLiteral("SelectSources");
        // QVariantMap iterates in key order, so the logged line does not depend on the order the
        // client filled its options in: types=1 and cursor_mode=4 give "SelectSources
        // cursor_mode=4 types=1". The handle token is left out because it merely names the
        // request.
        for (auto it = options.begin(); it != options.end(); ++it) {
            if (it.key() != QLatin1String("handle_token")) {
                call += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value().toString();
            }
        }
        calls_.append(call);
        return Respond(options, 0, {});
    }

    QDBusObjectPath Start(const QDBusObjectPath&, const QString& parentWindow,
                          const QVariantMap& options) {
        calls_.append(QStringLiteral("Start parent_window=") + parentWindow);
        switch (mode_) {
            case Mode::Cancel:
                return Respond(options, 1, {});
            case Mode::CloseBeforeStart: {
                const QDBusObjectPath request = RequestPath(options);
                // The request gets no Response at all in this mode. The zero timer lets Start's
                // own reply leave first, so the client is already waiting on the request when
                // Closed arrives.
                QTimer::singleShot(0, this, [this] { CloseSession(); });
                return request;
            }
            default:
                return Respond(options, 0, StartResults());
        }
    }

    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&) {
        calls_.append(QStringLiteral("OpenPipeWireRemote"));
        if (mode_ == Mode::RemoteError) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no PipeWire here"));
            return {};
        }
        // A descriptor that is valid to pass over the bus, with no PipeWire server behind it.
        const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        QDBusUnixFileDescriptor descriptor(fd);  // its own copy
        ::close(fd);
        return descriptor;
    }

private:
    QVariantMap StartResults() const {
        QVariantMap results;
        // Tied to Version(), so the token and the advertised version cannot disagree: Version3
        // gives 3 and no token, the other modes 4 and a token.
        if (Version() >= 4) {
            results.insert(QStringLiteral("restore_token"), QStringLiteral("token-after-start"));
        }
        const Stream whole{42,
                           {{QStringLiteral("position"), Property(10, 20)},
                            {QStringLiteral("size"), Property(640, 480)}}};
        QList<Stream> streams{whole};
        switch (mode_) {
            case Mode::OddProperties:
                // The well-formed stream 42 stays first in the list. Stream 43 has its position as
                // a string and its size as (uu) instead of (ii), and stream 44 has no properties,
                // so a client meets each oddity beside a good entry.
                streams.append(
                    {43,
                     {{QStringLiteral("position"), QStringLiteral("10,20")},
                      {QStringLiteral("size"), QVariant::fromValue(UIntPair{640, 480})}}});
                streams.append(Stream{44, {}});
                break;
            case Mode::NoStreams:
                // The key is still sent, with an empty list and the success code, which differs
                // from a cancelled share.
                streams.clear();
                break;
            case Mode::MisshapenStreams:
                results.insert(QStringLiteral("streams"),
                               QVariant::fromValue(QList<NamedStream>{{42, QStringLiteral("x")}}));
                // Returns here because the insert after the switch would replace the misshapen
                // list with the good one.
                return results;
            default:
                break;
        }
        results.insert(QStringLiteral("streams"), QVariant::fromValue(streams));
        return results;
    }

    // Where the portal puts a request or session object of the caller.
    QString ObjectPath(const QString& kind, const QVariant& token) const {
        // The caller's unique bus name without its colon, and with dots made underscores: ":1.42"
        // asking for a session with token "t" gets /org/freedesktop/portal/desktop/session/1_42/t.
        // message() is valid only during a D-Bus call, so paths must be built before any timer
        // runs.
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return kPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') +
               token.toString();
    }

    QDBusObjectPath RequestPath(const QVariantMap& options) const {
        return QDBusObjectPath(
            ObjectPath(QStringLiteral("request"), options.value(QStringLiteral("handle_token"))));
    }

    // Answers the request after the call's own reply, as the portal does.
    QDBusObjectPath Respond(const QVariantMap& options, uint code, const QVariantMap& results) {
        const QDBusObjectPath request = RequestPath(options);
        // The timer fires once control is back in the event loop, after the returned path has been
        // sent. The path, code and results are captured by value, since the caller's references
        // are gone by then.
        QTimer::singleShot(0, this, [this, request, code, results] {
            QDBusMessage response =
                QDBusMessage::createSignal(request.path(), kRequest, QStringLiteral("Response"));
            response << code << results;
            bus_.send(response);
        });
        return request;
    }

    const Mode mode_;
    QDBusConnection bus_;
    // Declared before session_, which refers to it, so it is destroyed after it.
    QStringList calls_;
    QString sessionPath_;
    // Stays alive after CloseSession, which just takes it off the bus; the next CreateSession
    // replaces it.
    std::unique_ptr<Session> session_;
};

// What the tests ask of the stand-in.
class Control final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kulvet.test.FakePortal")

public:
    // Kept on its own path and interface, so a test's questions do not show up in the log of
    // portal calls.
    explicit Control(ScreenCast& portal) : portal_(portal) {}

public slots:
    QStringList Calls() const { return portal_.Calls(); }
    void CloseSession() { portal_.CloseSession(); }

private:
    ScreenCast& portal_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Mode mode = Mode::Good;
    if (argc != 2 || !ParseMode(QString::fromLocal8Bit(argv[1]), mode)) {
        std::fprintf(stderr, "usage: %s MODE\n", argv[0]);
        return 2;
    }
    qDBusRegisterMetaType<IntPair>();
    qDBusRegisterMetaType<UIntPair>();
    qDBusRegisterMetaType<Stream>();
    // A list's signature is built from its element's, so each element type is registered before
    // its list.
    qDBusRegisterMetaType<QList<Stream>>();
    qDBusRegisterMetaType<NamedStream>();
    qDBusRegisterMetaType<QList<NamedStream>>();

    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenCast portal(mode, bus);
    Control control(portal);
    // The objects go up before the service name is claimed, so a client that sees the name finds
    // them in place. A failure at any of the three steps ends the program with 1, against 2 for a
    // bad argument.
    if (!bus.registerObject(
            kPath, &portal,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerObject(QStringLiteral("/org/kulvet/test"), &control,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(kService)) {
        std::fprintf(stderr, "fake portal: cannot serve on the session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a test waiting for "ready" could wait
    // forever. Calls that arrive before exec() are answered once the loop runs.
    std::fflush(stdout);
    return application.exec();
}

#include "FakeScreenCastPortal.moc"
