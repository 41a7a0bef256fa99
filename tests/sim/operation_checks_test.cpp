// The checks every test process makes after each module operation: a module
// that leaves a supply on, or sends a command the simulator does not model,
// fails the test that ran it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "link/commands.h"
#include "link/power_pins.h"
#include "shell/operations.h"
#include "support/fake_module.h"
#include "support/sim_link.h"

namespace {

class OperationChecksTest : public testing::Test {
 protected:
  void SetUp() override {
    scope.Assume(3000, "6.00");
    fake.module.list = {"$Fonc:", "23 W", "24 V", "$DisTool:", ""};
    fake.module.configuration = "vtm2003.bit";
    ASSERT_EQ(fake.Choose(), 1);
  }
  SimLinkScope scope;
  FakeModuleScope fake;
};

// Write switches VCC on and forgets to switch it off.
void LeaveVccOn(int32_t op, int32_t*) {
  if (op != 23) return;
  SetVccLevel(5000);
  SetVccPin(24);
}

TEST_F(OperationChecksTest, ASupplyLeftOnFailsTheTestUnlessItIsByDesign) {
  fake.module.onOp = LeaveVccOn;
  EXPECT_NONFATAL_FAILURE(ToolWriteExecute(), "operation 23 left VCC or VPP on socket pin 24");
  SetVccPin(0);
  {
    SupplyLeftOnByDesign allowed("this fake's write keeps the chip powered for the test");
    ToolWriteExecute();
  }
  SetVccPin(0);
  ToolVerifyExecute();  // switches nothing on: passes
}

void ShiftSomeBits(int32_t op, int32_t*) {
  if (op != 24) return;
  ShiftInBits(8);
  FlushCommands();
}

TEST_F(OperationChecksTest, ACommandTheSimulatorDoesNotModelFailsTheTest) {
  fake.module.onOp = ShiftSomeBits;
  EXPECT_NONFATAL_FAILURE(ToolVerifyExecute(), "simulator: shift in bits 8: not modelled");
  {
    SimulatorFaultsExpected planted("a shift the simulator does not model");
    ToolVerifyExecute();
  }
}

}  // namespace
