// One test on the state of the game (Condition) and one step of the key
// input a flow waits for (KeyCondition).
#pragma once
#include <cstdint>

#include "core/record.h"

class Condition : public DataRecord {
 public:
  Condition();
  Condition(const Condition&) = default;
  Condition& operator=(const Condition&) = default;

  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::uint8_t m_byKind = 0;          // 0 none, 1 common var, 2 stage var, 3 chara var, 4..6 status, 7 distance
  std::uint8_t m_byLeftSource = 0;    // 0 status, 1 variable, 2 flow variable
  std::uint8_t m_byLeftVarKind = 0;   // 0 common, 1 stage
  std::uint8_t m_byLeftWhose = 0;     // 0 self (kind 7: hero), 1..4 targets, 5 system
  std::uint8_t m_byLeftItem = 0;
  std::int16_t m_sLeftVarIndex = 0;
  std::uint8_t m_byLeftFlowVar = 0;   // 1 A, 2 B
  std::uint8_t m_byRightSource = 0;   // 0 constant, 1 random, 2 status, 3 variable, 4 flow variable
  std::int32_t m_nValue = 0;          // compare value; kind 7: distance in half blocks
  std::int32_t m_nRandMin = 0;
  std::int32_t m_nRandMax = 0;
  std::uint8_t m_byRightWhose = 0;
  std::uint8_t m_byRightItem = 0;
  std::uint8_t m_byRightVarKind = 0;
  std::int16_t m_sRightVarIndex = 0;
  std::uint8_t m_byRightFlowVar = 0;
  std::uint8_t m_byCompare = 0;
  std::uint8_t m_byPercent = 0;
  std::uint8_t m_byLeftCoord = 0;
  std::uint8_t m_byRightCoord = 0;
  std::uint8_t m_byLeftYRef = 0;
  std::uint8_t m_byRightYRef = 0;
  std::uint8_t m_byDistShape = 0;

 private:
  // Files older than 110 hold two int16 values in place of the random
  // bounds and the left whose and item; they are read here and dropped.
  std::int16_t m_asOldPair[2] = {0, 0};
};

class KeyCondition : public DataRecord {
 public:
  static constexpr int kKeySlots = 19;

  KeyCondition();
  KeyCondition(const KeyCondition&) = default;
  KeyCondition& operator=(const KeyCondition&) = default;

  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  // Clears the members and sizes the key states to 19 (kept entries keep
  // their values).
  void Clear();

  CheckedArray<std::uint8_t> m_vecKeys;  // 0 any, 1 pressed, 2 released
  std::uint8_t m_byFacingRelative = 0;
  std::int16_t m_sMinHold = 0;
  std::int16_t m_sMaxHold = 0;
  std::uint8_t m_byAnyHold = 0;
  std::uint8_t m_byCombination = 0;  // 0 all, 1 one or more, 2 exactly one
};

// Minimum bytes of a condition body and of a key-condition body in a file.
inline constexpr std::size_t kMinConditionBytes = 8;
inline constexpr std::size_t kMinKeyConditionBytes = 12;

// int32 n, the list emptied and filled with n cleared conditions, then
// each body. False when the file failed.
bool ReadConditionList(CheckedArray<Condition>& list, RecordFile& f);
bool ReadKeyConditionVector(CheckedArray<KeyCondition>& list, RecordFile& f);
void WriteConditionList(CheckedArray<Condition>& list, RecordFile& f);
void WriteKeyConditionVector(CheckedArray<KeyCondition>& list, RecordFile& f);
