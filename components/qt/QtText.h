#pragma once

#include <QString>

#include "text/AnsiString.h"

// The one crossing between the program's CP932 texts and Qt's UTF-16 strings.
QString ToQString(const AnsiString& text);
AnsiString FromQString(const QString& text);
