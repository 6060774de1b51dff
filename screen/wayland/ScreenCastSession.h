#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

#include "screen/wayland/SharedMonitor.h"

class QDBusPendingCallWatcher;

// The ScreenCast portal conversation on the session bus, asynchronous from
// the program's event loop: CreateSession, SelectSources (every monitor,
// pointer as metadata, and from version 4 a permission that persists),
// Start, OpenPipeWireRemote. The handlers run from the event loop (onFailed
// also from Begin when there is no session bus), each at most once:
// - onRestoreToken when Start's answer holds a token; onStarted or onFailed
//   may still follow, since opening the PipeWire connection can fail after it.
// - then exactly one of onStarted and onFailed, which ends the conversation;
// - onEnded only after onStarted, when the desktop closes the running session.
// After Close() or destruction no handler runs.
class ScreenCastSession final : public QObject {
    Q_OBJECT

public:
    // The reason onFailed gives when the user cancelled the share dialog.
    static constexpr const char* kCancelled = "the screen share was cancelled";

    struct Handlers {
        // The PipeWire descriptor (now the receiver's) and the shared monitors.
        std::function<void(int fd, std::vector<SharedMonitor>)> onStarted;
        // Why the screen cannot be shared; the conversation is over.
        std::function<void(const std::string& reason)> onFailed;
        // The desktop ended a running share (its "stop sharing" control, or a
        // shared monitor went away).
        std::function<void()> onEnded;
        // A new restore token to keep for the next start.
        std::function<void(const std::string& token)> onRestoreToken;
    };

    ScreenCastSession(std::string restoreToken, Handlers handlers);
    ~ScreenCastSession() override;  // closes the session

    // `parentWindow` parents the share dialog, in the portal's form
    // ("x11:<hex window id>", "wayland:<handle>"), or empty for none.
    void Begin(const std::string& parentWindow);
    // Ends the conversation and the session (the desktop stops showing that
    // the screen is shared).
    void Close();
    // Whether the restore token went to the portal: it is used up from then
    // on, and kept again only in the new token of a share that starts.
    bool TokenUsed() const { return tokenUsed_; }

private slots:
    void OnResponse(uint code, const QVariantMap& results);
    void OnSessionClosed();

private:
    enum class Step {
        Idle,
        Properties,
        CreateSession,
        SelectSources,
        Start,
        OpenRemote,
        Running,
        Over
    };

    void OnProperties(QDBusPendingCallWatcher* call);
    void Request(Step step, const QString& method, QVariantList arguments, QVariantMap options);
    void OnStarted(const QVariantMap& results);
    void OnRemote(QDBusPendingCallWatcher* call);
    void Fail(const std::string& reason);
    void StopListening();

    std::string restoreToken_;
    std::string parentWindow_;
    Handlers handlers_;
    Step step_ = Step::Idle;
    unsigned version_ = 0;
    QString requestPath_;
    QString session_;
    std::vector<SharedMonitor> monitors_;
    bool tokenUsed_ = false;
};
