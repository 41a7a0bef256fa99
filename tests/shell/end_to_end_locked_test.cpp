// Microcontrollers end to end with the shipped Go list whole, protection
// ticked: Go passes, and reading the protected chip back into a cleared buffer
// says it is protected instead of handing over what a locked chip answers.
// Where the chip can show its lock the read fails with the protection and
// reads nothing; where it cannot, Go's result line says the lock was not read
// back and the read says the chip may be protected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

constexpr const char* kLocked = "ИМС защищена!";
constexpr const char* kMaybeLocked = "Возможно не снята защита ИМС!";
constexpr const char* kLockNotChecked = "Защита не проверена: прочитать её нельзя";

struct Case {
  const char* label;
  int32_t model;
  const char* firmware;
  const char* maker;
  const char* name;  // shown name in the model's list
  const char* chip;  // the simulator's name of the chip model
  const char* file;  // in tests/fixtures/toolchain
  bool lockReadable;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label << " on " << c.model << " " << c.firmware; }

std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.label, info.param.model, info.param.firmware);
}

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

class EndToEndLocked : public testing::TestWithParam<Case> {};

TEST_P(EndToEndLocked, AProtectedChipReadsBackAsProtected) {
  const Case& c = GetParam();
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(c.maker, c.name));
  ASSERT_NE(e.Place(c.chip), nullptr);
  const std::string path = ToolchainFile(c.file);
  ASSERT_TRUE(e.Load(path));  // the dialog's own proposal
  ASSERT_TRUE(e.Tick(kOpProtect, true)) << "the Go list has a protect step";

  const std::vector<std::string> go = e.Go();
  ASSERT_TRUE(GoSucceeded(go)) << testing::PrintToString(go);
  EXPECT_EQ(LastLine(go).ends_with(kLockNotChecked), !c.lockReadable) << LastLine(go);

  const std::vector<std::string> read = e.ReadBack(0x00);
  EXPECT_FALSE(ReadSucceeded(read)) << testing::PrintToString(read);
  EXPECT_TRUE(Has(read, c.lockReadable ? kLocked : kMaybeLocked)) << testing::PrintToString(read);
  if (c.lockReadable) {
    const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0x00; }))
        << "nothing read into the buffer";
  }
  EXPECT_TRUE(e.ui.messages.empty()) << testing::PrintToString(e.ui.messages);
  EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const Case rows[] = {
      {"ATmega168", 0, "", "ATMEL", "ATmega168", "ATMEGA168", "atmega168.hex", true},
      {"ATmega168HV", 0, "", "ATMEL", "ATmega168-HV", "ATMEGA168-HV", "atmega168.hex", true},
      {"AT89S52", 0, "", "ATMEL", "AT89S52", "AT89S52", "at89.ihx", true},
      {"AT89C51", 0, "", "ATMEL", "AT89C51", "AT89C51", "at89.ihx", false},
  };
  for (Case c : rows) {
    for (const char* firmware : {"4.00", "6.00"}) {
      c.model = 3000;
      c.firmware = firmware;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chips, EndToEndLocked, testing::ValuesIn(Cases()), NameOf);

}  // namespace
