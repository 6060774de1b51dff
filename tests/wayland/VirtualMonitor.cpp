/*
 * Asks mutter over D-Bus for a virtual monitor and keeps it by consuming its PipeWire stream. A
 * session is created, a virtual recording added to it, and the slot for the node's id connected,
 * before Start sets the cast going. A nested event loop then waits up to 10 s for that id, and a
 * PipeWire stream connects to the node with the wanted size. From there the PipeWire thread hands
 * buffers back while Qt's event loop keeps the process up.
 */
#include "VirtualMonitor.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

#include "VirtualMonitorNode.h"

namespace {

// The service's name, also used as an interface and as the stem of the Session and Stream
// interfaces.
const QString kScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");

// Blocks for up to 10 s and returns the object path in the reply's first argument. An error and a
// reply without a path both give an empty string, which is what the callers test for.
QString Call(const QString& path, const QString& interface, const QString& method,
             const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kScreenCast, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "virtual monitor: %s: %s\n", qPrintable(method),
                     qPrintable(reply.errorMessage()));
        return {};
    }
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// Hands every buffer straight back: the monitor needs a consumer, not its pictures.
void OnProcess(void* data) {
    auto* stream = static_cast<pw_stream*>(data);
    // More than one buffer may be waiting, so it goes on until the queue gives null.
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
        pw_stream_queue_buffer(stream, buffer);
    }
}

}  // namespace

int PlugVirtualMonitor(int width, int height) {
    const QString session = Call(QStringLiteral("/org/gnome/Mutter/ScreenCast"), kScreenCast,
                                 QStringLiteral("CreateSession"), {QVariantMap()});
    if (session.isEmpty()) {
        return 1;
    }
    const QString stream = Call(session, kScreenCast + QStringLiteral(".Session"),
                                QStringLiteral("RecordVirtual"), {QVariantMap()});
    if (stream.isEmpty()) {
        return 1;
    }
    VirtualMonitorNode node;
    // Connected before Start, since a signal sent before anyone listens is lost and the id would
    // stay 0.
    QDBusConnection::sessionBus().connect(
        kScreenCast, stream, kScreenCast + QStringLiteral(".Stream"),
        QStringLiteral("PipeWireStreamAdded"), &node, SLOT(OnAdded(uint)));
    QDBusMessage start = QDBusMessage::createMethodCall(
        kScreenCast, session, kScreenCast + QStringLiteral(".Session"), QStringLiteral("Start"));
    if (QDBusConnection::sessionBus().call(start).type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "virtual monitor: Start failed\n");
        return 1;
    }
    // The slot is called from an event loop, so one has to run here. Either the signal or the
    // timer ends it.
    QEventLoop wait;
    QObject::connect(&node, &VirtualMonitorNode::Added, &wait, &QEventLoop::quit);
    QTimer::singleShot(10000, &wait, &QEventLoop::quit);
    wait.exec();
    // Tells the two endings apart: OnAdded stores the id before it emits Added, so 0 means that
    // the time ran out.
    if (!node.id) {
        std::fprintf(stderr, "virtual monitor: no PipeWire stream\n");
        return 1;
    }

    pw_init(nullptr, nullptr);
    pw_thread_loop* loop = pw_thread_loop_new("virtual-monitor", nullptr);
    pw_context* context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    pw_thread_loop_lock(loop);
    pw_core* core = pw_context_connect(context, nullptr, 0);
    if (core == nullptr) {
        std::fprintf(stderr, "virtual monitor: no PipeWire\n");
        return 1;
    }
    pw_stream* consumer =
        pw_stream_new(core, "kulvet-virtual-monitor",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                        "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // Static, because the listener keeps a pointer to the table.
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = OnProcess;
        return e;
    }();
    spa_hook listener{};
    // The stream is its own callback data, as OnProcess needs nothing else.
    pw_stream_add_listener(consumer, &listener, &events, consumer);
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    // One fixed size and no range, so the stream can settle on no other size for the monitor.
    const spa_rectangle size =
        SPA_RECTANGLE(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    const spa_fraction rate = SPA_FRACTION(30, 1), least = SPA_FRACTION(0, 1),
                       most = SPA_FRACTION(60, 1);
    // In the list of formats the first entry is the default and the other two are the choices,
    // which is why BGRx is there twice.
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &least, &most)));
    pw_stream_connect(
        consumer, PW_DIRECTION_INPUT, node.id,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        &format, 1);
    pw_thread_loop_unlock(loop);
    // Started only now that the stream is set up, so OnProcess cannot run before that.
    pw_thread_loop_start(loop);
    // Until the test ends this process.
    return QCoreApplication::exec();
}
