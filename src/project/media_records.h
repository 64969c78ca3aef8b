// Pictures, sound effects and music of the project database.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

class Picture : public DataRecord {
 public:
  Picture();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::int32_t m_nCategory = 0;  // stored and copied only
  std::string m_strName;
  std::string m_strFile;
};

class Sound : public DataRecord {
 public:
  Sound();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::int32_t m_nCategory = 0;  // stored and copied only
  std::string m_strName;
  std::string m_strFile;
};

class Bgm : public DataRecord {
 public:
  Bgm();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::int32_t m_nCategory = 0;  // stored and copied only
  std::int32_t m_nVolume = 100;  // percent
  std::string m_strName;
  std::string m_strFile;         // Ogg or MIDI, by extension
};
