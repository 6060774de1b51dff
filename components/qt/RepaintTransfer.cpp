#include "components/qt/RepaintTransfer.h"

#include <QByteArray>
#include <QtGlobal>

void SendRepaintsInTheRequest() {
    // Qt's xcb platform reads this when it connects; other platforms ignore it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    }
}
