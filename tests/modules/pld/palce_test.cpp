// PALCE16V8, PALCE20V8 and PALCE22V10: what is settled at selection, before
// any chip is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "shell/jedec.h"

namespace {

class PalceSelection : public MemorySession {
 public:
  PalceSelection(int32_t model, const char* firmware) : MemorySession(model) {
    scope.Assume(model, firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }
};

// The Russian halves, as the recording UI shows them.
const std::string kMinus25 = "Не поддерж. -25 ИМС!!";
const std::string kNoSecondVpp = "Этот программатор не подаёт второе высокое напряжение!";

// A "-25" part (vp1 below vp2) below model 3000: refused at selection with
// nothing sent, and every operation says so.
TEST(PalceSelection, Minus25PartsAreRefusedBelowModel3000) {
  PalceSelection session(2009, "4.00");
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("PALCE22V10", "PALCE22V10 1 vp1=10000 vp2=12000"));
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{kMinus25});
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
  session.sim.ClearRecord();
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{kMinus25}) << op;
  }
  EXPECT_TRUE(session.sim.writes.empty());

  // The same part on model 3000 is served; equal levels below 3000 too.
  PalceSelection newer(3000, "4.00");
  ASSERT_TRUE(newer.Select("PALCE22V10", "PALCE22V10 1 vp1=10000 vp2=12000"));
  EXPECT_TRUE(newer.ui.messages.empty());
  EXPECT_EQ(ChipInfo[lastCodeAddress], 5828);
  EXPECT_EQ(FuseMap.fuseCount, 5828);
  EXPECT_EQ(FuseMap.fusesPerRow, 44);
  EXPECT_EQ(FuseMap.rowCount, 132);
}

// Equal levels pulse the auxiliary pin beside the VPP pin: a programmer that
// drops the second pin refuses write, erase and protect, sending nothing.
TEST(PalceSelection, EqualLevelsNeedTheSecondVppPinToProgram) {
  PalceSelection session(3000, "4.00");
  ASSERT_TRUE(session.Select("PALCE22V10", "PALCE22V10 1 vp1=10000 vp2=10000"));
  EXPECT_TRUE(session.ui.messages.empty());
  for (int32_t op : {kOpErase, kOpWrite, kOpProtect}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{kNoSecondVpp}) << op;
    EXPECT_TRUE(session.sim.writes.empty()) << op;
  }
}

// Below model 3000 the PALCE16V8 always takes the second adapter's row.
TEST(PalceSelection, Palce16v8TakesTheSecondAdapterBelowModel3000) {
  PalceSelection older(2009, "4.00");
  ASSERT_TRUE(older.Select("PALCE16V8", "PALCE16V8 1"));
  EXPECT_EQ(ChipIndex, 2);
  EXPECT_EQ(UnpackPinMask(ChipInfo), SocketPins(5, 14) | SocketPins(27, 36));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 2194);
  EXPECT_EQ(FuseMap.rowCount, 64);
  PalceSelection newer(3000, "4.00");
  ASSERT_TRUE(newer.Select("PALCE16V8", "PALCE16V8 1"));
  EXPECT_EQ(ChipIndex, 1);
  EXPECT_EQ(UnpackPinMask(ChipInfo), SocketPins(11, 30));
}

}  // namespace
