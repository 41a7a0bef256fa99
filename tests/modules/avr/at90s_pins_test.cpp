// The classic AT90S by high-voltage parallel programming on named socket pins
// (AT90S through the generic configuration's data port, AT90S8515S on port 0
// with no configuration), chosen by their lines in the built device lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/commands.h"
#include "modules/avr/avr_session.h"
#include "shell/shell_state.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

std::vector<int32_t> GoOps(const ParsedDirectives& d) {
  std::vector<int32_t> go;
  for (const auto& item : d.go) go.push_back(item.op);
  return go;
}

// What the operator sees: sizes, the data area after the flash, the protection
// box, the grid; AT90S checks the contacts of socket pins 11 to 30 for every
// chip, AT90S8515S none.
TEST(At90sPins, DescribesTheChipOfTheLine) {
  const struct {
    const char* name;
    uint32_t flash;
    uint32_t eeprom;
    int32_t gnd;
    uint64_t contacts;
    const char* disTool;
    const char* firstItem;
    size_t gridRows;
  } cases[] = {
      {"AT90S1200-HV", 1024, 64, 20, 0x3FFFFC00ull, "28,30,", "От чтения", 2},
      {"AT90S8515-HV", 8192, 512, 20, 0x3FFFFC00ull, "28,30,", "От чтения", 2},
      {"AT90S4414-HVP", 4096, 256, 0, 0, "30,", "Чтен.+запись", 0},
      {"AT90S8535-HVP", 8192, 512, 0, 0, "30,", "Чтен.+запись", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, "4.00");
    ASSERT_TRUE(session.SelectListed(c.name));
    EXPECT_EQ(session.ui.messages, Texts{});
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]) + 1, c.flash);
    EXPECT_EQ(uint32_t(ChipInfo[dataStart]), c.flash);
    EXPECT_EQ(uint32_t(ChipInfo[dataSize]), c.eeprom);
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.contacts);
    const ParsedDirectives& d = session.described;
    EXPECT_EQ(GoOps(d), (std::vector<int32_t>{21, 22, 23, 24, 32, 25, 26}));
    EXPECT_EQ(d.disTool, c.disTool);
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].caption, "Защита");
    ASSERT_EQ(d.boxes[0].items.size(), 4u);
    EXPECT_EQ(d.boxes[0].items[0], c.firstItem);
    EXPECT_EQ(d.rows.size(), c.gridRows);
  }
}

// A weak supply in every operation: found right after entry, VPP and VCC off,
// ErrorFlag 1.
TEST(At90sPins, AWeakSupplyEndsEveryOperationUnpowered) {
  for (const char* name : {"AT90S2313-HV", "AT90S8515-HV", "AT90S8515-HVP", "AT90S4434-HVP"}) {
    SCOPED_TRACE(name);
    AvrSession session(3000, "4.00");
    ASSERT_TRUE(session.SelectListed(name));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig, kOpReadData, kOpWriteData}) {
      if (op == kOpReadId && std::string(name).ends_with("-HV")) continue;  // AT90S has no signature read
      SCOPED_TRACE(op);
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// A protection item outside the box locks nothing: refused before the chip is
// powered.
TEST(At90sPins, AProtectionItemOutsideTheBoxIsRefused) {
  for (const char* name : {"AT90S8515-HV", "AT90S8515-HVP"}) {
    SCOPED_TRACE(name);
    AvrSession session(3000, "4.00");
    ASSERT_TRUE(session.SelectListed(name));
    session.sim.ClearRecord();
    Options[128] = 4;
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

}  // namespace
