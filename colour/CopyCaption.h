#pragma once

#include "text/AnsiString.h"

// "コピー　【" + text + "】": the caption of the Copy menu item quoting a code.
// The space is the full-width U+3000 (CP932 bytes 0x81 0x40).
AnsiString CopyCaption(const AnsiString& text);
