// Shared set-up of the fuzz targets: record globals as start-up sets them, a
// scratch working folder, and a way to feed bytes to a reader as a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DataRecord;

namespace fuzzkit {

// One input of a target's seed corpus, named for its file.
struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Defined by every target: valid inputs of each kind of file it reads (in
// the target's own input format), made by our own writers. They are the
// target's corpus in fuzz/seeds/<target>, written by running the target
// with "--write-seeds DIR" (scripts/fuzz.sh --write-seeds).
std::vector<Seed> TargetSeeds();

// Seeds of a target whose first input byte picks the kind of file: seed k
// is the byte k, then files[k], named names[k].
std::vector<Seed> KindSeeds(const std::vector<std::string>& names, const std::vector<std::vector<std::uint8_t>>& files);

// A seed that is text (a script, a settings file).
Seed TextSeed(const std::string& name, const std::string& text);
// A record as a user file holds it: the version word, then the record.
std::vector<std::uint8_t> RecordFileBytes(DataRecord& record);

// Once per process: record globals, headless host, scratch work root.
void Init();
// Writes the bytes as a file in the scratch folder and returns its path
// (relative to the work root, as the system names files).
std::string WriteInput(const std::uint8_t* data, std::size_t size, const char* name = "input.dat");
// Clears the quit flag the readers may have raised.
void Reset();

}  // namespace fuzzkit
