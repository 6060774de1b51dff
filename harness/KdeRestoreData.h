#pragma once

#include <string>
#include <vector>

// A window to share: KWin's internal id ("{uuid}") and its caption.
struct SharedWindow {
    std::string id, caption;
};

// KDE's portal keeps its restore data as a QDataStream (big-endian) of
// QVariantMap{"outputs": QVariantList of QString, "windows": ...}. Outputs are
// named by their place ("640x0"). Windows: Plasma 5's portal names them by
// KWin's internal id in a QStringList; Plasma 6's by application id and
// caption, a QList<WindowRestoreInfo> of its own (QString, QString), matched
// against the windows present (Kulvet's X windows have no application id).
// Plasma 6's form where `plasmaSix`. Returned as a GVariant text for `gdbus call`.
std::string KdeRestoreData(const std::vector<std::string>& outputs,
                           const std::vector<SharedWindow>& windows, bool plasmaSix);
