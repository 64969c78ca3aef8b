// SDL is loaded when a window or a sound device is first opened, not when
// the program starts: a headless run (tests, scripts) then maps none of it
// or of the many libraries it brings. Code that calls SDL goes through Sdl()
// after LoadSdl() succeeded.
//
// The newest functions of the list below came with SDL 2.0.5
// (SDL_GetDisplayUsableBounds, SDL_GetWindowBordersSize,
// SDL_SetWindowResizable): an older library is
// refused by its version before any function is looked up. Nothing the
// player does depends on a later SDL's defaults (signals, the close of the
// last window): a function added to the list must keep kOldestSdl right.
#pragma once
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace platform::sdl_api {

// The oldest SDL the player runs on.
inline constexpr SDL_version kOldestSdl{2, 0, 5};

#define MORVANE_SDL_FUNCTIONS(X) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_GetDisplayBounds) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetError) \
  X(SDL_GetKeyFromScancode) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_GetVersion) \
  X(SDL_GetWindowBordersSize) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_GetWindowWMInfo) \
  X(SDL_HideWindow) \
  X(SDL_Init) \
  X(SDL_InitSubSystem) \
  X(SDL_JoystickClose) \
  X(SDL_JoystickGetAttached) \
  X(SDL_JoystickGetAxis) \
  X(SDL_JoystickGetButton) \
  X(SDL_JoystickGetHat) \
  X(SDL_JoystickNumAxes) \
  X(SDL_JoystickNumButtons) \
  X(SDL_JoystickNumHats) \
  X(SDL_JoystickOpen) \
  X(SDL_MaximizeWindow) \
  X(SDL_NumJoysticks) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PollEvent) \
  X(SDL_PumpEvents) \
  X(SDL_PushEvent) \
  X(SDL_Quit) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RegisterEvents) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_RenderReadPixels) \
  X(SDL_RestoreWindow) \
  X(SDL_SetHint) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowResizable) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_ShowMessageBox) \
  X(SDL_ShowWindow) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_UpdateTexture) \
  X(SDL_WaitEventTimeout) \
  X(SDL_WarpMouseInWindow)

struct Api {
#define MORVANE_SDL_POINTER(name) decltype(&::name) name = nullptr;
  MORVANE_SDL_FUNCTIONS(MORVANE_SDL_POINTER)
#undef MORVANE_SDL_POINTER
};

// Loads the library once (later calls return the first answer). False, with
// the reason in `error`, when it or one of the functions is missing, or when
// it is older than kOldestSdl.
bool LoadSdl(std::string* error = nullptr);
// The version of the loaded library (valid after LoadSdl() returned true).
SDL_version LoadedSdlVersion();
// The functions; valid only after LoadSdl() returned true.
const Api& Sdl();

}  // namespace platform::sdl_api
