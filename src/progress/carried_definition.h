// The character definition a carried character keeps between stages. Its
// body in a progress file is the definition's own record body and extras;
// the stage data model owns that format, so the progress record reaches it
// through this interface. The data model's adapter installs a factory
// (SetCarriedDefinitionFactory); without one, the definition is an empty
// record body (N = 0, S = 0).
#pragma once
#include <functional>
#include <memory>

class RecordFile;

class CarriedDefinition {
 public:
  virtual ~CarriedDefinition() = default;
  virtual std::unique_ptr<CarriedDefinition> Clone() const = 0;
  // Reads the body at the file's position (the outer file's version);
  // damage is marked on the file (f.Ok() turns false).
  virtual void Read(RecordFile& f) = 0;
  virtual void Write(RecordFile& f) = 0;
};

using CarriedDefinitionFactory = std::function<std::unique_ptr<CarriedDefinition>()>;

// Installs the factory (empty: the built-in empty body).
void SetCarriedDefinitionFactory(CarriedDefinitionFactory factory);
std::unique_ptr<CarriedDefinition> MakeCarriedDefinition();

// Moves the definition members of one carry-over item between the hero's
// definition and the stored one; the stage side fills this in, as only it
// knows the hero's definition. toStored: hero -> stored, else stored -> hero.
using CarryOverCopier = std::function<void(CarriedDefinition& stored, int item, bool toStored)>;
