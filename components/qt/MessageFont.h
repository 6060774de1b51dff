#pragma once

#include <QFont>

// The system's message font, the same face in every locale. fontconfig turns
// the desktop's generic family into a face chosen for the locale's language:
// under a Japanese locale a fixed-width face, even for Latin text. Here the
// family is chosen as for Latin text, and characters it lacks still fall back.
QFont MessageFont();
