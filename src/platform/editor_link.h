// The notices a test play sends to the editor that started it: a start
// notice once the window exists and an end notice when the program ends.
// They go to a Unix-domain socket named by the environment variable
// PLAYER_EDITOR_LINK as fixed 24-byte little-endian records:
//   u32 magic "MVED", u32 kind (1 start, 0 end), i32 value, u32 process id,
//   u64 window (the window system's id of the player's window, 0 headless).
// With no variable or no listener the notice goes nowhere, as with no editor.
// The notice names this process and its window, so it goes only to a
// listener of the same user (its credentials, as the kernel reports them);
// any other gets nothing. A listener that is slow, never takes the
// connection or never answers holds the player up for at most the bound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::uint32_t EditorLinkMagic = 0x4445564D;  // "MVED"
inline constexpr const char* EditorLinkVariable = "PLAYER_EDITOR_LINK";
// How long one notice may take at most, connecting and waiting for the answer.
inline constexpr int EditorLinkBoundMs = 200;

std::vector<std::uint8_t> EncodeEditorNotice(std::uint32_t kind, std::int32_t value, std::uint32_t pid,
                                             std::uint64_t window);
// Sends one notice and waits for the editor's one-byte answer, all within
// boundMs. False when no editor of this user listens (nothing was sent).
bool SendEditorNotice(std::uint32_t kind, std::int32_t value, std::uint64_t window,
                      int boundMs = EditorLinkBoundMs);

}  // namespace platform
