#pragma once

// windows.h for the screen's files. colour/Color.h comes first: it declares
// CLR_INVALID as a constant, which windows.h then defines as a macro of the
// same value.
#include "colour/Color.h"

#include <windows.h>
