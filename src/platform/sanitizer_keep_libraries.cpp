// Built into the player only with the address sanitizer: no library loaded
// during the run is unloaded before the end, so that the leak check at the
// end still reads the data of every library that was loaded.
//
// Otherwise the check reports memory that is still in use as lost: when SDL
// closes the X display at its end, the GL library unloads the Mesa DRI driver
// (swrast_dri.so under Xvfb), and two 56-byte blocks that only the driver's
// own data pointed to are then reported, with a stack of the sanitizer's
// frames alone (the driver has no frame pointers and is gone by then), so no
// suppression can name them. The executable's dlclose comes before the
// sanitizer's and the C library's for every library the player loads.
#include <dlfcn.h>

extern "C" int dlclose(void*) { return 0; }
