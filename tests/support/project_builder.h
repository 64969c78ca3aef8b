// Builders for small projects: a database with a few explicit entries, the
// system data, the world map, all written with the project's own writers
// under the current work root.
#pragma once
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"

namespace testkit {

// Creates "data\database" and "user_data" under the work root.
void MakeProjectFolders();

// A small database ready to play: one animation set, "なし" plus one
// animation, entry 0 of the bitmap and sword lists, a hit effect, one
// character and one screen effect with a run time, entry 0 of the media lists.
ProjectDatabase MinimalDatabase();
// A world map of the factory size with two chips and one point next to the
// start, whose stage entry is "Stage01.levx" (cleared flag 1).
WorldMapData MinimalWorldMap();

// Writes the ten database files, "data\System.dat" (the defaults with a
// title, written after `db` is the global database so its scene music
// survives the check) and "data\WorldMap.dat". False when a file failed.
bool WriteMinimalProject();

}  // namespace testkit
