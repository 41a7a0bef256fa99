// In pin-test mode the programmer drives no socket pin. Detection leaves it
// on, and so may a detection retried, a pin map, a load that failed, the
// self-test or the IC tester: whatever came before, the next operation reaches
// the chip, whether the contact check ran, was unticked, or had no contact
// mask to check.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "shell/ic_tester.h"
#include "shell/operations.h"
#include "shell/self_test.h"
#include "sim/chips/avr_serial.h"
#include "sim/chips/pic_midrange.h"
#include "support/end_to_end.h"

namespace {

struct Before {
  const char* what;
  const char* firmware;
  std::function<void(EndToEnd&)> run;
};

const Before kBefore[] = {
    {"detection", "6.00", [](EndToEnd&) {}},
    {"detection on configuration files", "4.00", [](EndToEnd&) {}},
    {"detection again, its first answer cut short",
     "6.00",
     [](EndToEnd& e) {
       e.sim.shortReplies = 1;
       e.detected = e.scope.Detect();
     }},
    {"a configuration that was not found", "6.00", [](EndToEnd&) { LoadFpgaBitstream("nosuch.bit"); }},
    {"the self-test", "6.00", [](EndToEnd&) { RunSelfTest(); }},
    {"the IC tester", "6.00", [](EndToEnd&) { PrepareIcTester(); }},
};

// The contact check unticked: the PIC16F628A's Write then holds the buffer.
void WriteWithTheCheckUnticked(EndToEnd& e) {
  ASSERT_TRUE(e.Select("MICROCHIP", "PIC16F628A"));
  auto chip = std::dynamic_pointer_cast<PicMidrange>(e.Place("PIC16F628A"));
  ASSERT_NE(chip, nullptr);
  ContactCheckEnabled = 0;
  std::vector<uint16_t> words(64);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = uint16_t((i * 0x135 + 7) & 0x3FFF);
    CodeBuffer[2 * i] = uint8_t(words[i]);
    CodeBuffer[2 * i + 1] = uint8_t(words[i] >> 8);
  }
  e.ui.log.clear();
  ToolWriteExecute();
  EXPECT_EQ(e.ui.LogTexts(), std::vector<std::string>{"Запись..Сделано."});
  EXPECT_EQ(std::vector<uint16_t>(chip->program.begin(), chip->program.begin() + 64), words);
}

// The ATmega168's line has no contact mask, so the ticked check is skipped:
// reading the configuration then gets the chip's fuses.
void ReadWithNoContactMask(EndToEnd& e) {
  ASSERT_TRUE(e.Select("ATMEL", "ATmega168"));
  ASSERT_EQ(PinMask, 0u);
  ASSERT_NE(e.Place("ATMEGA168"), nullptr);
  e.ui.log.clear();
  ToolReadCfgExecute();
  ASSERT_FALSE(e.ui.log.empty());
  EXPECT_TRUE(ReadSucceeded(e.LogSince(0))) << e.ui.log.back().text;
  EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
}

TEST(PinTestMode, NothingBeforeAnOperationKeepsItFromTheChip) {
  for (const auto probe : {WriteWithTheCheckUnticked, ReadWithNoContactMask}) {
    for (const Before& before : kBefore) {
      SCOPED_TRACE(std::string(probe == WriteWithTheCheckUnticked ? "write" : "read") + " after " + before.what);
      EndToEnd e(3000, before.firmware);
      ASSERT_TRUE(e.detected);
      before.run(e);
      ASSERT_TRUE(e.detected);
      e.ui.messages.clear();  // what came before may have had its say
      probe(e);
      EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
    }
  }
}

}  // namespace
