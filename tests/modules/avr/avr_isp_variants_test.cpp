// The simpler AVR serial programming modules (AT90ISP, ATMEGAISP, ATMEGA163ISP)
// and the ATtiny26 on the byte engine (ATTINY2), against the AVR model on the
// cable and in the socket, chosen by their lines in the built device lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "modules/avr/avr_session.h"
#include "shell/shell_state.h"
#include "shell/texts.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int kTiny26Row = 9;  // pin 1 of the ATtiny26 in socket row 9

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  AvrPlace place;
  int32_t model;
  const char* firmware;
  int32_t lockWord;   // the Options word of the grid's lock rows
  int32_t lockValue;  // what programs LB1 and LB2 there
  int32_t fuseWord;   // a fuse bit to flip: Options word and bit; -1 none
  int32_t fuseBit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

bool Logged(const AvrSession& session, const std::string& text) {
  const Texts log = session.ui.LogTexts();
  return std::find(log.begin(), log.end(), text) != log.end();
}

std::shared_ptr<AvrSerial> InsertPart(AvrSession& session, const Case& c) {
  if (std::string(c.part) != "ATtiny26") {
    auto chip = session.Insert(c.part, c.place);
    if (c.place == AvrPlace::kCable) chip->externalClockHz = 8'000'000;  // the board's crystal
    return chip;
  }
  auto chip = std::make_shared<AvrSerial>(*FindAvrPart(c.part));
  session.sim.InsertChip(chip, kTiny26Row);
  return chip;
}

class AvrVariantRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify and read through the chip; the written chip
// fails blank check at its first written byte; a stuck bit is found by verify at
// its address with the chip's byte; the EEPROM written and read back; a fuse bit
// and the lock bits written; erase opens the chip again.
TEST_P(AvrVariantRoundTrip, ProgramsFlashEepromFusesAndLock) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = InsertPart(session, c);
  ASSERT_TRUE(session.Select(c.name, AvrSession::TailOf(c.name, c.place)));
  ASSERT_EQ(session.ui.messages, Texts{});
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
  ASSERT_EQ(size, chip->core.flash.size());
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  const std::vector<uint8_t> data = TestPattern(size, size + 3);
  std::copy(data.begin(), data.end(), CodeBuffer);

  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, *first);

  // A bit that stays 1 where the data wants 0, near the end of the chip.
  uint32_t bad = size - 37;
  while (data[bad] & 0x04) --bad;
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);  // the write reads its bytes back
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  chip->core.flashFaults.stuck.clear();

  ASSERT_NE(eeprom, 0u);
  const std::vector<uint8_t> bytes = TestPattern(eeprom, 7);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + size);
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
  std::memset(CodeBuffer + size, 0, eeprom);
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + size));

  if (c.fuseWord >= 0) {
    EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
    const int fuse = c.fuseWord;  // Options word = fuse byte
    const uint8_t before = chip->core.fuses[size_t(fuse)];
    Options[fuse] = before ^ (1 << c.fuseBit);
    Options[1 - fuse] = chip->core.fuses[size_t(1 - fuse)];
    EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
    EXPECT_EQ(chip->core.fuses[size_t(fuse)], before ^ (1 << c.fuseBit));
  }

  Options[c.lockWord] = c.lockValue;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x03);
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, AvrVariantRoundTrip,
    testing::Values(Case{"AT90S8515", "AT90S8515", AvrPlace::kSocket, 3000, "4.00", 3, 0, -1, 0},
                    Case{"AT90S2313", "AT90S2313", AvrPlace::kCable, 3000, "6.00", 3, 0, -1, 0},
                    Case{"ATmega8(ISP2)", "ATmega8", AvrPlace::kSocket, 3000, "6.00", 4, 0xFC, 1, 3},
                    Case{"ATmega162", "ATmega162", AvrPlace::kSocket, 3000, "4.00", 4, 0xFC, 1, 3},
                    Case{"ATmega163", "ATmega163", AvrPlace::kSocket, 3000, "6.00", 4, 0xFC, 1, 0},
                    Case{"ATtiny26", "ATtiny26", AvrPlace::kSocket, 3000, "6.00", 3, 0xFC, 1, 2}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }),
                 name.end());
      return name;
    });

// What the operator sees of each key: the Go list (calibration first on the
// fixed-row modules), the option box, the word grid and the grid set.
TEST(AvrIspVariants, DescribesEachKeysLists) {
  const struct {
    const char* name;
    std::vector<int32_t> go;
    size_t gridRows;
    size_t words;
    const char* firstWord;
  } cases[] = {
      {"AT90S8535", {21, 22, 23, 24, 32, 25, 26}, 4, 0, ""},
      {"ATmega8(ISP2)", {30, 21, 22, 23, 24, 32, 25, 26}, 22, 4, "Копир. калибр. 1M в :"},
      {"ATmega163", {30, 21, 22, 23, 24, 32, 25, 26}, 16, 1, "Копир. калибр. в :"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, "6.00");
    ASSERT_TRUE(session.Select(c.name, AvrSession::TailOf(c.name, AvrPlace::kCable)));
    ASSERT_EQ(session.ui.messages, Texts{});
    const ParsedDirectives& d = session.described;
    std::vector<int32_t> go;
    for (const auto& item : d.go) go.push_back(item.op);
    EXPECT_EQ(go, c.go);
    EXPECT_EQ(d.rows.size(), c.gridRows);
    ASSERT_EQ(d.words.size(), c.words);
    if (c.words != 0) EXPECT_EQ(d.words[0].name, c.firstWord);
  }
}

// Selection refuses what the module cannot serve before anything is sent.
TEST(AvrIspVariants, ALineWithoutAPageSizeIsRefusedAtSelection) {
  AvrSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("X", "ATMEGAISP 1 len=8192 ee=512 cfg=0"));
  EXPECT_EQ(session.ui.messages, Texts{"Эта ИМС не поддерживается: нет fps=!"});
  session.ui.log.clear();
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

}  // namespace
