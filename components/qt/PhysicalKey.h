#pragma once

#include <vector>

#include "components/qt/QtKeys.h"

class QKeyEvent;

// The shortcut codes a key press stands for, best first: the key as the active
// layout gives it, then, where that layout types no Latin character on the key,
// the key a US layout has in the same place. So Ctrl with the key that types Q
// on a US keyboard is Ctrl+Q on a Russian or Greek layout too. The bracket keys
// are the keys that type "[" and "]" on the active layout, and the US layout's
// bracket keys only where the active layout has none.
std::vector<TShortCut> ShortCutsOf(const QKeyEvent& event);
