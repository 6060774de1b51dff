#pragma once

// Qt's X11 platform hands each repaint to the server in shared memory, and
// before the next paint waits a round trip for the server to have read it.
// Kulvet's repaints are small and frequent (the live code and swatch, up to
// a hundred times a second while the pointer moves): carried in the request
// itself they cost both sides less. To be called before the application
// object exists; a user's own choice in the environment stands.
void SendRepaintsInTheRequest();
