// The scene factory of the program: the front end's scenes where it serves
// the id, the scene manager's stand-in otherwise. Installed at the end of
// start-up, when fonts, pictures and the start-stage flags exist.
#pragma once

void InstallSceneFactory();
