#pragma once

#include <string>

#include "components/win32/Win32.h"

// What assistive technology reads of a control beyond what the standard
// controls tell by themselves (UI Automation gives EDIT, BUTTON and STATIC
// their roles, and names an EDIT by the STATIC before it): a name of its own,
// and for a swatch the role of a picture and a description of its colour.
// Through the system's annotation service; where it is missing (older
// systems, Wine) nothing is annotated and the controls stay as they are.
enum class AccessibleText { Name, Description };
void SetAccessibleText(HWND window, AccessibleText which, const std::wstring& text);
void SetAccessibleRoleGraphic(HWND window);
// Tells readers that the description changed.
void NotifyDescriptionChanged(HWND window);
// Lets the annotations go before the windows do.
void ClearAccessibleAnnotations(HWND window);
