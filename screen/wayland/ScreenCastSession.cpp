/*
 * Leads one screen share conversation with the desktop portal over D-Bus, without blocking, up to
 * an open PipeWire descriptor and the list of shared monitors. Begin reads the portal's
 * properties, then CreateSession, SelectSources and Start follow one another, each sent when the
 * answer to the one before arrives, and OpenPipeWireRemote comes last. step_ names the answer
 * being waited for, and answers that come once it is Over are dropped. Failures go through Fail,
 * which closes the session and tells the handlers.
 */
#include "screen/wayland/ScreenCastSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <cstdint>
#include <optional>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// These stay uint because QtDBus takes the wire type from the C++ type, and the portal expects its
// options as unsigned numbers. The cursor value serves twice: as the bit looked for in
// AvailableCursorModes and as the one cursor_mode asked for.
constexpr uint kSourceMonitor = 1;
constexpr uint kCursorMetadata = 4;
constexpr uint kPersistUntilRevoked = 2;

QDBusMessage ScreenCastCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
}

// A compound value of the portal's answer, when it has the expected D-Bus
// signature: reading a value of another shape can crash the program.
// Const, as only a const QDBusArgument reads.
std::optional<const QDBusArgument> Compound(const QVariant& value, const char* signature) {
    // QtDBus leaves structures and arrays it has no ready type for as a QDBusArgument. A key
    // missing from a map gives an invalid QVariant, which stops here too, so callers need not look
    // for the key first.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(signature)) {
        return std::nullopt;
    }
    return argument;
}

// The (ii) pair of a stream property, such as its position.
bool ReadPair(const QVariant& value, std::int64_t& first, std::int64_t& second) {
    const auto argument = Compound(value, "(ii)");
    if (!argument) {
        return false;
    }
    // The wire type i is 32 bits wide, so the values are read into matching integers and widened
    // afterwards. On the false return above, the caller's two numbers keep what they held.
    std::int32_t a = 0;
    std::int32_t b = 0;
    argument->beginStructure();
    *argument >> a >> b;
    argument->endStructure();
    first = a;
    second = b;
    return true;
}

// Request and session paths follow from our bus name and these tokens: each
// must be new for the connection's whole life, past any one conversation,
// or the portal refuses a path it still has.
QString UniqueToken(const QString& prefix) {
    // One count serves both prefixes and every session object. A first conversation uses
    // kulvet_session1, kulvet2, kulvet3 and kulvet4; the next one starts at 5.
    static unsigned count = 0;
    return prefix + QString::number(++count);
}

std::string Text(const QString& s) {
    return s.toStdString();
}

}  // namespace

ScreenCastSession::ScreenCastSession(std::string restoreToken, Handlers handlers)
    : restoreToken_(std::move(restoreToken)), handlers_(std::move(handlers)) {}

ScreenCastSession::~ScreenCastSession() {
    // Ends the share on the portal's side along with this object. Close calls no handler, so none
    // runs during destruction.
    Close();
}

// Returns before the portal has answered; the outcome comes through the handlers. Only a missing
// session bus is reported from inside this call. The parent window is kept until Start, the one
// call that takes it.
void ScreenCastSession::Begin(const std::string& parentWindow) {
    parentWindow_ = parentWindow;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Fail("there is no D-Bus session bus to reach the desktop portal on");
        return;
    }
    // A portal that started again since Qt registered the program with it
    // (xdg-desktop-portal 1.20+) knows it by no application id, and the
    // permission its share kept belongs to the id: the registration comes
    // first, as the portal requires. The portal refuses a second one on a
    // connection (as it refuses the call on older portals): the answer is
    // not needed.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    registration << QStringLiteral("org.kulvet.Kulvet") << QVariantMap();
    // Registering alone must not launch a portal; the property call below may. Messages of one
    // connection arrive in the order sent, so the registration comes before that call without
    // waiting for its answer.
    registration.setAutoStartService(false);
    bus.send(registration);
    step_ = Step::Properties;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    get << kScreenCast;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);  // owned by this
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenCastSession::OnProperties);
}

void ScreenCastSession::OnProperties(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (step_ != Step::Properties) {
        return;  // closed meanwhile
    }
    const QDBusPendingReply<QVariantMap> reply = *call;
    if (reply.isError()) {
        const QDBusError::ErrorType type = reply.error().type();
        // ServiceUnknown means that nobody owns the portal's name and the bus could not start a
        // service for it. Other errors are passed on with their own text.
        if (type == QDBusError::ServiceUnknown) {
            Fail("there is no desktop portal (org.freedesktop.portal.Desktop) on the session bus");
        } else {
            Fail("the desktop portal has no ScreenCast interface (" +
                 Text(reply.error().message()) + ")");
        }
        return;
    }
    // A property the portal leaves out reads as an invalid variant, whose toUInt is 0, so a
    // missing one and an empty one take the same path in the checks below.
    const QVariantMap properties = reply.value();
    // xdg-desktop-portal 1.20 exports ScreenCast even with no backend behind
    // it, offering no source type at all: nothing can be shared.
    if (properties.value(QStringLiteral("AvailableSourceTypes")).toUInt() == 0) {
        Fail("this desktop offers no screen sharing (its portal has no ScreenCast backend)");
        return;
    }
    // Missing before version 2, which brought the cursor modes.
    if ((properties.value(QStringLiteral("AvailableCursorModes")).toUInt() & kCursorMetadata) ==
        0) {
        Fail(
            "this desktop's screen cast cannot report the pointer position "
            "(no metadata cursor mode)");
        return;
    }
    // Kept for OnResponse, which offers the persistence options from version 4 on; a missing
    // version reads as 0 and leaves them out.
    version_ = properties.value(QStringLiteral("version")).toUInt();
    Request(
        Step::CreateSession, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), UniqueToken(QStringLiteral("kulvet_session"))}});
}

// Sends one portal call whose result arrives in two parts: the method's reply, which tells only
// whether the call was accepted, and later a Response signal with the outcome, handled by
// OnResponse. No timer runs on the signal, as the user may take long over a dialog. Only one
// request may be open at a time, since requestPath_ holds a single path.
void ScreenCastSession::Request(Step step, const QString& method, QVariantList arguments,
                                QVariantMap options) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The request's path follows from our bus name and the token, so the
    // answer is listened for before the call can produce it.
    const QString token = UniqueToken(QStringLiteral("kulvet"));
    // The portal builds the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42", so token kulvet2 gives ".../request/1_42/kulvet2". A
    // path that differs would leave the signal unheard and the conversation stuck.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    requestPath_ =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                SLOT(OnResponse(uint, QVariantMap)));
    step_ = step;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = ScreenCastCall(method);
    // The options map is the last argument of each method sent through here, so callers pass only
    // what stands before it.
    arguments.append(options);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // A good reply needs nothing more, as OnResponse carries on. An error that arrives
                // after Close changes nothing, because Fail returns at once when the step is Over.
                if (call->isError()) {
                    Fail("the desktop portal refused " + Text(method) + " (" +
                         Text(call->error().message()) + ")");
                }
            });
}

void ScreenCastSession::OnResponse(uint code, const QVariantMap& results) {
    // A request answers once. This has to come before the next Request stores its own path, or the
    // new subscription would be the one removed.
    StopListening();
    if (step_ == Step::Over) {
        return;
    }
    // The portal answers 0 for success and 1 when the user cancelled, which gets a reason of its
    // own so that handlers can tell it from a failure. Any other code is named in the text: 2
    // gives "(answer 2)".
    if (code == 1) {
        Fail(kCancelled);
        return;
    }
    if (code != 0) {
        Fail("the desktop portal could not share the screen (answer " + std::to_string(code) + ")");
        return;
    }
    switch (step_) {
        case Step::CreateSession: {
            session_ = results.value(QStringLiteral("session_handle")).toString();
            // Listening starts as soon as the session has a path, so a session closed during any
            // later step is noticed rather than waited on.
            QDBusConnection::sessionBus().connect(kService, session_, kSession,
                                                  QStringLiteral("Closed"), this,
                                                  SLOT(OnSessionClosed()));
            QVariantMap options{
                {QStringLiteral("types"), QVariant::fromValue(kSourceMonitor)},
                {QStringLiteral("multiple"), true},
                {QStringLiteral("cursor_mode"), QVariant::fromValue(kCursorMetadata)},
            };
            // Persistence came with version 4 of the interface. persist_mode is sent even without
            // a token, so that a first share can yield one. tokenUsed_ records that the token was
            // handed over, which uses it up whatever follows.
            if (version_ >= 4) {
                options.insert(QStringLiteral("persist_mode"),
                               QVariant::fromValue(kPersistUntilRevoked));
                if (!restoreToken_.empty()) {
                    options.insert(QStringLiteral("restore_token"),
                                   QString::fromStdString(restoreToken_));
                    tokenUsed_ = true;
                }
            }
            Request(Step::SelectSources, QStringLiteral("SelectSources"),
                    {QVariant::fromValue(QDBusObjectPath(session_))}, options);
            break;
        }
        case Step::SelectSources:
            Request(Step::Start, QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(session_)),
                     QString::fromStdString(parentWindow_)},
                    {});
            break;
        case Step::Start:
            OnStarted(results);
            break;
        default:
            break;
    }
}

void ScreenCastSession::OnStarted(const QVariantMap& results) {
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    // Passed on before the streams are examined: the token handed over is spent by now, so its
    // replacement must be kept even if the share fails further on.
    if (!token.isEmpty() && handlers_.onRestoreToken) {
        handlers_.onRestoreToken(Text(token));
    }
    monitors_.clear();
    // An answer of another shape is skipped and leaves the list empty, which fails below like a
    // share without monitors. The monitors keep the portal's order.
    if (const auto streams = Compound(results.value(QStringLiteral("streams")), "a(ua{sv})")) {
        const QDBusArgument& array = *streams;
        array.beginArray();
        while (!array.atEnd()) {
            SharedMonitor monitor;
            QVariantMap properties;
            array.beginStructure();
            array >> monitor.node >> properties;
            array.endStructure();
            // Both properties are optional. Without one, its flag is false and the numbers keep
            // SharedMonitor's initial values, so the flag has to be checked before they are used.
            monitor.hasPosition =
                ReadPair(properties.value(QStringLiteral("position")), monitor.x, monitor.y);
            monitor.hasSize =
                ReadPair(properties.value(QStringLiteral("size")), monitor.width, monitor.height);
            monitors_.push_back(monitor);
        }
        array.endArray();
    }
    if (monitors_.empty()) {
        Fail("the desktop portal shared no monitor");
        return;
    }
    // This method returns its descriptor in the reply itself, with no request object or Response
    // signal, so it goes round Request and has its own step and watcher.
    step_ = Step::OpenRemote;
    QDBusMessage open = ScreenCastCall(QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap();
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(open), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenCastSession::OnRemote);
}

void ScreenCastSession::OnRemote(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (step_ != Step::OpenRemote) {
        return;
    }
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // Our own copy: the reply's descriptor closes with the reply.
    const int fd = reply.isError() || !reply.value().isValid()
                       ? -1
                       : ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    // Covers an error reply, a missing descriptor and a failed copy alike. The copy is numbered 3
    // or higher, clear of the standard streams, and is not inherited by programs this one
    // executes.
    if (fd < 0) {
        Fail("the desktop portal gave no PipeWire connection (" +
             Text(reply.isError() ? reply.error().message() : QStringLiteral("no descriptor")) +
             ")");
        return;
    }
    step_ = Step::Running;
    // The handler takes over the descriptor and must close it; with no handler it is closed here
    // so that it does not leak. The step is already Running, so a later Closed signal counts as an
    // end and not as a failed start.
    if (handlers_.onStarted) {
        handlers_.onStarted(fd, monitors_);
    } else {
        ::close(fd);
    }
}

void ScreenCastSession::OnSessionClosed() {
    const bool running = step_ == Step::Running;
    // Emptied before Fail can run, so that Close sends no call to a session the portal has already
    // dropped.
    session_.clear();  // closed already
    if (step_ == Step::Over) {
        return;
    }
    if (running) {
        step_ = Step::Over;
        if (handlers_.onEnded) {
            handlers_.onEnded();
        }
    } else {
        Fail("the desktop closed the screen share before it started");
    }
}

void ScreenCastSession::Fail(const std::string& reason) {
    // The first failure wins: an error reply and a signal for the same request lead to one
    // onFailed. The handler runs last, once the step is Over and the session is closed.
    if (step_ == Step::Over) {
        return;
    }
    step_ = Step::Over;
    StopListening();
    Close();
    if (handlers_.onFailed) {
        handlers_.onFailed(reason);
    }
}

void ScreenCastSession::StopListening() {
    // A path that is not empty means a subscription is in place, so repeated calls do nothing.
    if (!requestPath_.isEmpty()) {
        QDBusConnection::sessionBus().disconnect(kService, requestPath_, kRequest,
                                                 QStringLiteral("Response"), this,
                                                 SLOT(OnResponse(uint, QVariantMap)));
        requestPath_.clear();
    }
}

void ScreenCastSession::Close() {
    step_ = Step::Over;  // answers still on their way are ignored
    StopListening();
    // Empty until CreateSession has been answered, and again once the session is closed, which
    // makes a second Close harmless.
    if (session_.isEmpty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Disconnected first, so that the end requested here does not come back as OnSessionClosed.
    // The call then goes out without waiting for a reply, which keeps the destructor from blocking
    // on the portal.
    bus.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                   SLOT(OnSessionClosed()));
    bus.call(QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")),
             QDBus::NoBlock);
    session_.clear();
}
