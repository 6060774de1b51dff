#pragma once

#include "components/TFont.h"
#include "components/win32/Win32.h"

// The GDI font for a form description's font at a dpi: the face it names
// ("ＭＳ Ｐゴシック", MS PGothic, on Japanese Windows) in its character set,
// which lets Windows choose a face of that set where the named one is
// missing. A negative height is the characters' height at 96 dpi. Fonts are
// kept for the run and shared by every control that uses them.
HFONT FontFor(const TFont& font, UINT dpi);

// The system's message font at a dpi (the version box's).
HFONT MessageFontFor(UINT dpi);
