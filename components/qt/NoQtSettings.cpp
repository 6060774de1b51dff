#include "components/qt/NoQtSettings.h"

#include <QSettings>
#include <QString>

void KeepQtSettingsOffDisk() {
    // A path below a device file can be neither read nor created, even by root.
    const QString nowhere = QStringLiteral("/dev/null/kulvet-keeps-no-settings");
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, nowhere);
        }
    }
}
