// 8051 configuration and protect steps on a chip that answers nothing, with
// the grid asking for what an undriven bus reads back anyway (every bit left
// set, or every bit programmed), or for a lock that nothing reads back: where
// the family reads an identification the chip is asked first, and no such
// step may say done, even with every question answered yes. A family without
// one may say done only with a note that it could not check.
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
  int32_t box1 = 0;             // the item of option box 1
  const char* only = nullptr;   // the one firmware to run on; else 4.00 and 6.00
  bool readsId = true;          // the family asks the chip's identification
};

const DeadRow kRows[] = {
    {"ATMEL", "AT89S8253", kOpWriteConfig, 0xFFFF},
    {"ATMEL", "AT89S8252", kOpWriteConfig, 0xFFFF},
    {"DALLAS", "DS89C420", kOpWriteConfig, 0xFFFF},
    {"PHILIPS", "P89C51Uxx", kOpProtect, 0xFFFF},
    {"PHILIPS", "P89C51RD+", kOpWriteConfig, 0xFFFF},
    {"PHILIPS", "P89C51RA2", kOpWriteConfig, 0xFFFF},
    {"SYNCMOS", "SM89D02G2", kOpWriteConfig, 0xFFFF, 0, nullptr, false},
    {"STC", "STC89LE51AD/X2", kOpWriteConfig, 0xFFFF},
    {"WINBOND", "W79E2051", kOpWriteConfig, 0x0000},
    {"WINBOND", "W79E823", kOpWriteConfig, 0x0000},
    {"WINBOND", "W79E825(ICP)", kOpWriteConfig, 0xFFFF},
    {"WINBOND", "W78E366", kOpWriteConfig, 0x0000, 0, "6.00"},
    // No ISP area: its size byte reads 0 once written, 0xFF on an empty bus.
    {"SYNCMOS", "SM59_4K", kOpWriteConfig, 0xFFFF, 0, "4.00", false},
    // Locks that nothing reads back, behind a status line that reads ready on
    // an empty bus, or no status at all; the clock bit left at 12 clocks; the
    // watchdog byte left off, which only the chip's own byte can show.
    {"ATMEL", "AT89S8253", kOpProtect, 0x0000, 0, "4.00"},
    {"ATMEL", "AT89S8252", kOpProtect, 0x0000, 0, "4.00"},
    {"ATMEL", "AT89C51", kOpProtect, 0x0000, 0, "4.00"},
    {"ATMEL", "AT89S53", kOpProtect, 0x0000, 0, "4.00"},
    {"ATMEL", "AT87_4K(OTP)", kOpProtect, 0x0000, 0, "4.00"},
    {"ATMEL", "AT89C2051", kOpProtect, 0x0000, 0, "4.00"},
    {"HYNIX", "97C2051", kOpProtect, 0x0000, 0, "4.00"},
    {"PHILIPS", "8751", kOpProtect, 0x0007, 0, "4.00"},
    {"PHILIPS", "87C51X2", kOpWriteConfig, 0x0008, 0, "4.00"},
    {"PHILIPS", "87C591*P44", kOpProtect, 0x0007, 0, "4.00"},
    {"PHILIPS", "87C58(strobe)", kOpProtect, 0x0000, 0, "4.00"},
    {"DALLAS", "DS87C520", kOpProtect, 0x0000, 1, "4.00"},
    {"DALLAS", "DS87C520", kOpWriteConfig, 0x0000, 0, "4.00"},
    {"DALLAS", "DS89C420", kOpProtect, 0x0000, 1, "4.00"},
    {"DALLAS", "DS89C420", kOpWriteConfig, 0x0000, 0, "4.00"},
};

// Result lines that say done: any, or those with nothing after it.
bool SaysDone(const std::vector<std::string>& log, bool alone) {
  for (const std::string& line : log)
    if (alone ? line.ends_with("Сделано.") : line.find("Сделано.") != std::string::npos) return true;
  return false;
}

TEST(Mcs51DeadChipConfiguration, NothingAnsweringIsNeverDone) {
  for (const DeadRow& r : kRows) {
    for (const char* firmware : {"4.00", "6.00"}) {
      if (r.only != nullptr && std::string(r.only) != firmware) continue;
      SCOPED_TRACE(std::string(r.name) + " on " + firmware);
      EndToEnd e(3000, firmware);
      ASSERT_TRUE(e.detected);
      ASSERT_TRUE(e.Select(r.maker, r.name));
      ASSERT_TRUE(ChipWindow.OpEnabled(r.op));
      e.sim.InsertChip((uint64_t(1) << 40) - 1);  // on every pin, answering nothing
      for (const bool yes : {false, true}) {
        for (int i = 0; i < 64; ++i) Options[i] = r.options;
        Options[128] = r.box1;
        if (yes) e.ui.answers.assign(16, true);
        const size_t from = e.ui.log.size();
        if (r.op == kOpProtect) {
          ToolLockExecute();
        } else {
          ToolWriteCfgExecute();
        }
        e.ui.answers.clear();
        EXPECT_FALSE(SaysDone(e.LogSince(from), !r.readsId))
            << (yes ? "answered yes: " : "") << testing::PrintToString(e.LogSince(from));
      }
    }
  }
}

}  // namespace
