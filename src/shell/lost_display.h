// The end of a run whose display goes away (the X server ends, a remote
// display drops, the session logs out): the program closes as on a close
// from outside, and ends without its static objects' destructors, which
// would free what other threads may still hold.
#pragma once

namespace platform {
class SdlWindowHost;
}

// Makes the host's lost display end the run this way.
void EndRunOnLostDisplay(platform::SdlWindowHost& host);
