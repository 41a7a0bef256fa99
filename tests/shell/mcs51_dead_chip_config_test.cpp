// 8051 configuration and protect steps on a chip that answers nothing, with
// the grid asking for what an undriven bus reads back anyway (every bit left
// set, or every bit programmed): the read-back alone would match, so no such
// step may end "Сделано." with nothing after it, even with every question
// answered yes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/operations.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

struct DeadRow {
  const char* maker;
  const char* name;
  int32_t op;       // kOpWriteConfig or kOpProtect
  int32_t options;  // every grid word
};

const DeadRow kRows[] = {
    {"ATMEL", "AT89S8253", kOpWriteConfig, 0xFFFF},
    {"ATMEL", "AT89S8252", kOpWriteConfig, 0xFFFF},
    {"DALLAS", "DS89C420", kOpWriteConfig, 0xFFFF},
    {"PHILIPS", "P89C51Uxx", kOpProtect, 0xFFFF},
    {"PHILIPS", "P89C51RD+", kOpWriteConfig, 0xFFFF},
    {"PHILIPS", "P89C51RA2", kOpWriteConfig, 0xFFFF},
    {"SYNCMOS", "SM89D02G2", kOpWriteConfig, 0xFFFF},
    {"STC", "STC89LE51AD/X2", kOpWriteConfig, 0xFFFF},
    {"WINBOND", "W79E2051", kOpWriteConfig, 0x0000},
    {"WINBOND", "W79E823", kOpWriteConfig, 0x0000},
    {"WINBOND", "W79E825(ICP)", kOpWriteConfig, 0xFFFF},
};

bool DoneAlone(const std::vector<std::string>& log) {
  for (const std::string& line : log)
    if (line.ends_with("Сделано.")) return true;
  return false;
}

TEST(Mcs51DeadChipConfiguration, NothingAnsweringIsNeverDone) {
  for (const DeadRow& r : kRows) {
    for (const char* firmware : {"4.00", "6.00"}) {
      SCOPED_TRACE(std::string(r.name) + " on " + firmware);
      EndToEnd e(3000, firmware);
      ASSERT_TRUE(e.detected);
      ASSERT_TRUE(e.Select(r.maker, r.name));
      ASSERT_TRUE(ChipWindow.OpEnabled(r.op));
      e.sim.InsertChip((uint64_t(1) << 40) - 1);  // on every pin, answering nothing
      for (const bool yes : {false, true}) {
        for (int i = 0; i < 64; ++i) Options[i] = r.options;
        if (yes) e.ui.answers.assign(16, true);
        const size_t from = e.ui.log.size();
        if (r.op == kOpProtect) {
          ToolLockExecute();
        } else {
          ToolWriteCfgExecute();
        }
        e.ui.answers.clear();
        EXPECT_FALSE(DoneAlone(e.LogSince(from))) << (yes ? "answered yes: " : "")
                                                  << testing::PrintToString(e.LogSince(from));
      }
    }
  }
}

}  // namespace
