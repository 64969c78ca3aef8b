// Libraries loaded when first needed rather than at program start (a window
// system or a synthesizer that a headless run never uses).
#pragma once
#include <initializer_list>
#include <string>

namespace platform {

// Opens the first of `names` that loads; it stays loaded for the rest of the
// run. nullptr, with "cannot load <what> (<first name>): <reason>" in `error`,
// when none does.
void* OpenSharedLibrary(std::initializer_list<const char*> names, const char* what, std::string* error);

// The address of `symbol` in a library from OpenSharedLibrary, or nullptr.
void* FindSharedSymbol(void* library, const char* symbol);

}  // namespace platform
