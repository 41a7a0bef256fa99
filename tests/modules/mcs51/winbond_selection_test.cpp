// The Winbond modules W78E366, W79E2051 (nibble bus), W79E225, W79E82X (byte
// commands) and W79E82ISP (in circuit) through the shipped device lines:
// selection and its refusals, the described areas and lists, the supply
// levels the lines give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"

namespace {

// Whether the Go list holds operation `op`.
bool GoHas(const MemorySession& session, int32_t op) {
  const auto& go = session.described.go;
  return std::any_of(go.begin(), go.end(), [op](const GoItem& g) { return g.op == op; });
}

// Below firmware 6 the W78E366 is refused with the firmware's message; nothing
// is sent and every operation says it again.
TEST(WinbondSelection, W78E366NeedsFirmware6) {
  Mcs51Session session("5.00");
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("W78E366", ListedTail("W78E366")));
  EXPECT_EQ(session.ui.messages,
            std::vector<std::string>{"Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."});
  EXPECT_EQ(session.sim.ConfigurationName(), "");
  session.sim.ClearRecord();
  for (int32_t op : {kOpErase, kOpRead, kOpWriteData}) {
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// Models 853 to 2006 cannot run the in-circuit engine.
TEST(WinbondSelection, W79E82ISPRefusesOldModels) {
  for (int32_t model : {853, 2006}) {
    SCOPED_TRACE(model);
    Mcs51Session session("4.00", model);
    ASSERT_TRUE(session.Select("W79E825(ICP)", "W79E82ISP 2 len=8192 ee=128 vcc=5000 rvc=5000"));
    EXPECT_EQ(session.ui.messages,
              std::vector<std::string>{"Программатор не поддерживает эту ИМС!!"});
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// What each line describes: code and data area, ground and list entries.
TEST(WinbondSelection, DescribedAreasAndLists) {
  const struct {
    const char* tail;
    int32_t last;
    int32_t dataStart;
    int32_t dataSize;
    int32_t gnd;
    bool dataWrite;  // "32 ..." in the Go list
  } cases[] = {
      {"W78E366 1 len=65536 pkg=40", 0xFFFF, 0x10000, 0xA00, 20, true},
      {"W78E366 3 len=65536 pkg=48", 0xFFFF, 0x10000, 0xA00, 19, true},
      // The data area is described, not served.
      {"W79E2051 2 len=2048 ee=128 vcc=5000", 0x7FF, 0xFC00, 128, 18, false},
      // Code and the boot ROM after it; the data area after the boot ROM.
      {"W79E225 1 len=16384 ee=128 vcc=5000", 0x4FFF, 0x5000, 128, 15, true},
      {"W79E225 1 len=16384 vcc=5000", 0x4FFF, 0, 0, 15, false},
      {"W79E82X 2 len=8192 ee=128 vcc=5000", 0x1FFF, 0xFC00, 128, 10, false},
      {"W79E82ISP 2 len=8192 ee=128", 0x1FFF, 0xFC00, 128, 15, true},
      {"W79E82ISP 1 len=8192 ee=0", 0x1FFF, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session("6.00");
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(ChipInfo[lastCodeAddress], c.last);
    EXPECT_EQ(ChipInfo[dataStart], c.dataStart);
    EXPECT_EQ(ChipInfo[dataSize], c.dataSize);
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(GoHas(session, kOpWriteData), c.dataWrite);
    EXPECT_TRUE(GoHas(session, kOpWriteConfig)) << "the configuration step runs op 25";
    EXPECT_FALSE(GoHas(session, kOpProtect));
  }
}

// A missing vcc= runs at 5000 mV, the W79E82X's 5000 mV at 4400; the in-circuit
// module selects at its read level.
TEST(WinbondSelection, SupplyLevels) {
  const struct {
    const char* tail;
    int mv;
  } cases[] = {
      {"W79E2051 1 len=2048", 5000},
      {"W79E2051 1 len=2048 vcc=3300", 3300},
      {"W79E225 1 len=16384", 5000},
      {"W79E82X 2 len=8192", 4400},
      {"W79E82X 2 len=8192 vcc=5000", 4400},
      {"W79E82X 2 len=8192 vcc=4800", 4800},
      {"W79E82ISP 2 len=8192 vcc=4500 rvc=3300", 3300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session("6.00");
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(session.sim.vccMv, c.mv);
  }
}

// On models 3100 and later the W79E82X's DIP20 row is the one at the socket's
// foot; its DIP28 row has no wiring there and is refused.
TEST(WinbondSelection, W79E82XRowsOfModel3100) {
  Mcs51Session session("6.00", 3100);
  ASSERT_TRUE(session.Select("W79E825", "W79E82X 2 len=8192 ee=128 vcc=5000"));
  EXPECT_EQ(ChipIndex, 12);
  EXPECT_EQ(ChipInfo[gndPin], 15);
  EXPECT_EQ(session.sim.ConfigurationName(), "w79e82xp20");
  ASSERT_TRUE(session.Select("W79E8213", "W79E82X 1 len=8192 ee=128 vcc=5000"));
  EXPECT_EQ(session.ui.messages.back(), "Эта ИМС не поддерживается: вариант 11!");
}

}  // namespace
