#pragma once

#include <string>
#include <vector>

// KDE's portal keeps its restore data as a Qt 5 QDataStream (big-endian) of
// QVariantMap{"outputs": QVariantList of QString, "windows": QStringList}.
// Outputs are named by their place ("640x0"), windows by KWin's internal id.
// Returned as a GVariant text for `gdbus call`.
std::string KdeRestoreData(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& windows);
