#pragma once

// Whether the desktop portal's ScreenCast can send the pointer position (it
// offers the metadata cursor mode). Asks the session bus once and waits for
// the answer, at most two seconds; false when there is no portal or it does
// not answer.
bool PortalSendsPointer();
