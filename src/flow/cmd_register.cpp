// Puts every command body of the flow engine into the command table.
#include "flow/cmd_common.h"

void RegisterAllCharaCommands() {
  RegisterMotionCommands();
  RegisterFlowControlCommands();
  RegisterMessageCommands();
  RegisterObjectCommands();
  RegisterStatusCommands();
  RegisterPresentationCommands();
  RegisterEffectCommands();
}
