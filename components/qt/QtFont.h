#pragma once

#include <QFont>

#include "components/TFont.h"

// Which installed face draws a font on Linux. The layout names "ＭＳ Ｐゴシック"
// (MS PGothic), which Linux rarely has; where it is missing IPAPGothic stands
// in for captions, being metric-compatible with it. Edit fields are sized for
// that font's half-width digits ("255" in 25 pixels, a code in 57), which
// IPAPGothic draws wider and would cut; IPAGothic, whose digits and letters
// are half-width, stands in there. Where neither is installed, a field takes
// the first installed Japanese face whose digits are half-width, or else the
// face it has narrowed until they are.
enum class FontUse { Caption, Field };
QFont QtFont(const TFont& font, FontUse use);
