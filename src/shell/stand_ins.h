// STAND-INS: parts of other subsystems the shell calls before they exist.
// Each is the smallest thing that lets start-up, the frame step and the
// shutdown run in order; each is replaced by the real part as it lands.
//   - scenes: a scene id the installed scene factory does not handle runs a
//     stand-in scene that fills the screen (scene_manager.cpp)
//   - stage start: the stage file is loaded into the working stage record;
//     the stage scene that plays it comes from the scene factory
#pragma once
#include <string>

namespace standin {

// --- stage start (the title scene's stage start, until the front end lands)
// Loads the stage file (which must hold a hero); false when it cannot.
bool StartStageFile(const std::string& path, int mode);

}  // namespace standin
