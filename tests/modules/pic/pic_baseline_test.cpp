// The baseline flash PIC modules PIC16F5XX, P12F508, P10F200 and PIC16F5X
// against the simulated programmer: the operator's lists, the calibration
// question, and (with the baseline chip model) round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "link/link_state.h"
#include "modules/pic/pic_session.h"
#include "shell/shell_state.h"
#include "support/supply_invariant.h"

namespace {

using Bytes = std::vector<uint8_t>;

const OptionBox* Box(const PicSession& session, const std::string& caption) {
  for (const auto& box : session.described.boxes)
    if (box.caption == caption) return &box;
  return nullptr;
}

// The oscillator box follows cfg=: seven choices for the 16F505/506 (the
// eighth is not offered), four for the 12F50x, none for the 10F20x.
TEST(PicBaseline, TheOscillatorListFollowsTheGridGroup) {
  const struct {
    int cfg;
    std::vector<std::string> items;
    const char* firstRow;
  } cases[] = {
      {0, {"LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "EC", "Вн.RC", "Вн.RC,CLKOUT", "Внш.RC"}, "FOSC0"},
      {1, {"LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "EC", "Вн.RC", "Вн.RC,CLKOUT", "Внш.RC"}, "FOSC0"},
      {3, {"LP(低频晶震)", "XT(普通晶震)", "Внутренний", "Внеш.RC"}, "FOSC0"},
      {4, {}, "WDTEN (看门狗)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC12F508", "PIC16F5XX 1 fla=512 pkg=8 cfg=" + std::to_string(c.cfg)));
    const OptionBox* box = Box(session, "Генератор");
    EXPECT_EQ(box ? box->items : std::vector<std::string>{}, c.items);
    ASSERT_FALSE(session.described.rows.empty());
    EXPECT_EQ(session.described.rows.front().name, c.firstRow);
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0x3FF);
    EXPECT_EQ(ChipInfo[dataSize], 0);
  }
  // The 16F506's MCLRE is its own bit, not CP's.
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16F506", "PIC16F5XX 1 fla=1024 pkg=14 cfg=1"));
  std::vector<int> bits;
  for (const ConfigRow& row : session.described.rows) bits.push_back(row.bit);
  EXPECT_EQ(bits, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// A No to either calibration question fails the operation with nothing sent.
TEST(PicBaseline, P12f508NoToTheCalibrationQuestionSendsNothing) {
  for (int32_t op : {kOpWrite, kOpErase}) {
    SCOPED_TRACE(op);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC12F508(OSCCAL)", "P12F508 1 cfg=0"));
    const OptionBox* box = Box(session, "Калибр. генер.");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->items, (std::vector<std::string>{"Предустановка", "Изменить"}));
    Options[127 + box->number] = 1;
    session.ui.answers = {false};
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.sim.writes.empty());
    ASSERT_EQ(session.ui.questions.size(), 1u);
    EXPECT_EQ(session.ui.questions.front(),
              op == kOpWrite ? "Изменить OSCCAL?" : "Очистить OSCCAL?");
  }
}

}  // namespace
