#pragma once

// windows.h for the component library's Win32 files. The component headers
// come first: they declare VK_TAB, KEYEVENTF_KEYUP, CLR_INVALID and the
// character sets as constants of their own, which windows.h then defines as
// macros of the same values.
#include "colour/Color.h"
#include "components/KeyboardInput.h"
#include "components/ShortCut.h"
#include "components/TFont.h"

#include <windows.h>
