// The main of every test program: record globals as start-up sets them, the
// headless host, and a scratch working folder for tests that forget one.
#include <gtest/gtest.h>

#include "core/record.h"
#include "platform/host.h"
#include "tests/support/testkit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  InitRecordGlobals();
  platform::SetHost(&testkit::Host());
  testkit::ScratchDir scratch;
  return RUN_ALL_TESTS();
}
