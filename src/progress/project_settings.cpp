/*
 * Holds one process-wide FrontProjectSettings, made on first use; reads return it and writes
 * replace it whole.
 */
#include "progress/project_settings.h"

namespace {
FrontProjectSettings& Settings() {
  static FrontProjectSettings s;
  return s;
}
}  // namespace

const FrontProjectSettings& GetFrontProjectSettings() { return Settings(); }
void SetFrontProjectSettings(const FrontProjectSettings& settings) { Settings() = settings; }
