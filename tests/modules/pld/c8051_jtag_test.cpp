// C8051JTAG against the C8051F012's JTAG port, through the shipped device
// lines: the identification on its adapter and on the cable, an empty socket,
// and the operations the module refuses without sending anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/pld/jtag_session.h"
#include "sim/chip_catalogue.h"

namespace {

using Texts = std::vector<std::string>;

TEST(C8051Jtag, IdentificationIsLogged) {
  struct Place {
    const char* chip;
    bool cable;
    const char* configuration;
  };
  for (const Place& p : {Place{"C8051F012", false, "jtagC8051f32pin"}, Place{"C8051F012-ISP", true, "jtag2"}}) {
    for (const char* firmware : {"4.00", "6.00"}) {
      SCOPED_TRACE(std::string(p.chip) + ", firmware " + firmware);
      JtagSession session(firmware);
      ASSERT_TRUE(session.Choose("C8051F012 JTAG", p.cable));
      EXPECT_TRUE(session.ui.messages.empty());
      EXPECT_EQ(session.sim.ConfigurationName(), p.configuration);
      if (!p.cable) {
        EXPECT_EQ(UnpackPinMask(ChipInfo), SocketPins(21, 26));
      }
      session.sim.InsertChip(MakeSimChipByName(p.chip), 1);
      ErrorFlag = 1;
      session.ui.log.clear();
      EXPECT_EQ(session.Run(kOpReadId), 0);
      EXPECT_EQ(session.Log(), Texts{"43,02,00,00,"});
    }
  }
}

// TDO that stays high is no chip: logged, and a failure.
TEST(C8051Jtag, AnEmptySocketFails) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("C8051F012 JTAG", false));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_EQ(session.Log(), (Texts{"ff,ff,ff,ff,", "Устр-во не найдено!"}));
}

// The CPLD sequences mean nothing to the microcontroller: refused, nothing sent.
TEST(C8051Jtag, OperationsOfTheCpldsAreRefused) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("C8051F012 JTAG", false));
  session.sim.InsertChip(MakeSimChipByName("C8051F012"), 1);
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.Log(), Texts{"Эта ИМС не поддерживается!"}) << op;
    EXPECT_TRUE(session.sim.writes.empty()) << op;
  }
}

}  // namespace
