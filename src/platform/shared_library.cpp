/*
 * Wraps dlopen and dlsym: a library opens from the first name in a list that loads, and a symbol
 * lookup needs such a library.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

void* OpenSharedLibrary(std::initializer_list<const char*> names, const char* what, std::string* error) {
  std::string why;
  for (const char* name : names) {
    if (void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return lib;
    // Only the first failure's reason is kept, to match the first name the message shows.
    if (why.empty()) {
      const char* e = ::dlerror();
      why = e ? e : "not found";
    }
  }
  if (error) *error = std::string("cannot load ") + what + " (" + (names.size() ? *names.begin() : "") + "): " + why;
  return nullptr;
}

void* FindSharedSymbol(void* library, const char* symbol) { return library ? ::dlsym(library, symbol) : nullptr; }

}  // namespace platform
