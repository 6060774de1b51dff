#pragma once

#include <string>

#include "text/AnsiString.h"

// The crossing between the program's CP932 texts and the W functions' UTF-16.
std::wstring ToWide(const AnsiString& text);
AnsiString FromWide(const std::wstring& text);
