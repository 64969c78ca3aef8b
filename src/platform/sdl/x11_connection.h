// The X connection SDL opened for the window. When it breaks (the X server
// ended, a remote display dropped, the session logged out), Xlib's own
// handler ends the process with exit(): the exit handlers then free what
// threads still running use, and nothing of the game's end is saved. The
// watch takes that over.
#pragma once
#include <string>

namespace platform {

// From now on a broken connection calls `lost` on the thread that met the
// break. Xlib must never get control back (it would end the process all the
// same), so `lost` ends the process itself; should it return, the process
// ends at once with status 1. False, with the reason, when the X library is
// not there to be asked.
bool WatchX11Connection(void (*lost)(), std::string* error = nullptr);

}  // namespace platform
