// A shared library that exports none of the functions the player looks for:
// put in place of SDL or FluidSynth, it shows how the player meets a library
// that is there but unusable (a wrong or broken install).
extern "C" {
int morvane_stub_library_marker = 1;
}
