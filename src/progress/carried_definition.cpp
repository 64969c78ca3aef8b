/*
 * Keeps the process-wide factory for carried definitions and falls back to a built-in empty body
 * when no factory is installed or the factory returns null. The factory is copied out under its
 * mutex and called after the lock is released.
 */
#include "progress/carried_definition.h"

#include <mutex>

#include "core/record_file.h"

namespace {

// A record body with no members: N = 0, S = 0.
class EmptyDefinition : public CarriedDefinition {
 public:
  std::unique_ptr<CarriedDefinition> Clone() const override { return std::make_unique<EmptyDefinition>(); }
  void Read(RecordFile& f) override {
    std::int32_t n = 0, s = 0;
    // A failed count read just stops, while a count above 0 fails the file rather than skipping
    // members the empty body cannot hold.
    if (!f.ReadInt32(n)) return;
    if (n > 0) {
      f.Fail("carried definition has members this build cannot read");
      return;
    }
    if (!f.ReadInt32(s)) return;
    if (s > 0) f.Fail("carried definition has members this build cannot read");
  }
  void Write(RecordFile& f) override {
    f.WriteInt32(0);
    f.WriteInt32(0);
  }
};

std::mutex g_factoryMutex;
CarriedDefinitionFactory g_factory;

}  // namespace

void SetCarriedDefinitionFactory(CarriedDefinitionFactory factory) {
  std::lock_guard lock(g_factoryMutex);
  g_factory = std::move(factory);
}

std::unique_ptr<CarriedDefinition> MakeCarriedDefinition() {
  CarriedDefinitionFactory f;
  {
    std::lock_guard lock(g_factoryMutex);
    f = g_factory;
  }
  if (f) {
    if (auto d = f()) return d;
  }
  return std::make_unique<EmptyDefinition>();
}
