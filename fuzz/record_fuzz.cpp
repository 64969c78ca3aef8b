// The record base on hostile bytes: a record with every field width, a
// string, and a list of nested records as extras.
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Element : DataRecord {
  std::int32_t value = 0;
  std::string text;
  Element() {
    RegisterFields(RecordVersion);
    Clear();
  }
  void RegisterFields(int) override {
    ClearFieldTables();
    AddInt(&value);
    AddString(&text);
  }
};

struct Holder : DataRecord {
  std::int32_t i = 0;
  std::int16_t s = 0;
  std::uint8_t b[5] = {};
  double d = 0;
  std::string name;
  std::vector<Element> list;
  Holder() {
    RegisterFields(RecordVersion);
    Clear();
  }
  void RegisterFields(int version) override {
    ClearFieldTables();
    AddInt(&i);
    // The short is a field only when the version passed in is above 500, so the version used to
    // register fields decides whether it is part of the layout.
    if (version > 500) AddShort(&s);
    AddByte(b, 5);
    AddDouble(&d);
    AddString(&name);
  }
  void Read(RecordFile& f) override {
    DataRecord::Read(f);
    std::int32_t n = 0;
    // The list is cleared only once a count has been read; if that read fails, the list keeps its
    // previous elements.
    if (!f.ReadCount(n, 8)) return;
    list.clear();
    // Stops as soon as the file is no longer Ok, so a bad element ends the list early.
    for (std::int32_t k = 0; k < n && f.Ok(); ++k) {
      list.emplace_back();
      list.back().Read(f);
    }
  }
};

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  Holder h;
  h.i = 7;
  h.s = -2;
  h.d = 1.5;
  h.name = "name";
  auto f = RecordFile::ForWriting("seed");
  f->WriteInt32(RecordVersion);
  // Only the base class's registered fields are written here, then the count and elements by hand,
  // matching the layout Read expects.
  h.DataRecord::Write(*f);
  f->WriteInt32(2);
  for (int k = 0; k < 2; ++k) {
    Element e;
    e.value = k;
    e.text = "element";
    e.Write(*f);
  }
  return {{"holder", f->Bytes()}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  std::string path = fuzzkit::WriteInput(data, size);
  Holder h;
  h.Load(path);
  fuzzkit::Reset();
  return 0;
}
