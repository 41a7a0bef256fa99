// Every family key of the registry with a chip in the socket that is on every
// pin and answers nothing (a dead chip, or one put in backwards): no erase,
// write, configuration write, protect or Go may end "Сделано." or "Завершено"
// alone. An erase may end done only where the line carries no identification
// bytes: a dead chip then reads as an erased one and nothing can tell them
// apart; on such a line a protect or configuration write may end done only
// with a note that says it was not checked. No line that says done may say
// anything was written ("записан"). Every question is answered no, then write,
// configuration write, protect and Go run again with every question answered
// yes. A configuration write logs the chip's word, never the grid's 32-bit
// value. The first and last device line of each key run on a model whose list
// carries it (model 3000 with firmware 4.00 and 6.00 where it does), through
// detection, the shipped list and the shell's own handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/registry_tables.h"
#include "shell/select_family.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

using registry_tables::kDeadChipSteps;
using registry_tables::KeyLine;
using registry_tables::LinesByKey;
using registry_tables::NamesId;
using registry_tables::RegistryLines;

std::string NameOf(const testing::TestParamInfo<KeyLine>& info) {
  const KeyLine& c = info.param;
  return CaseName(c.key + (c.withId ? "_id" : c.last ? "_last" : "_first") + (c.variant ? "_isp" : ""), c.model,
                  c.firmware);
}

constexpr const char* kDone = "Сделано.";
constexpr const char* kGoDone = "Завершено, обработка заняла";

// The result lines of an operation that end "done" with nothing after it.
std::vector<std::string> DoneAlone(const std::vector<std::string>& log) {
  std::vector<std::string> done;
  for (const std::string& line : log)
    if (line.ends_with(kDone) || (line.starts_with(kGoDone) && line.ends_with("секунд"))) done.push_back(line);
  return done;
}

// The result lines that say done, with or without a note after it.
std::vector<std::string> DoneAtAll(const std::vector<std::string>& log) {
  std::vector<std::string> done;
  for (const std::string& line : log)
    if (line.find(kDone) != std::string::npos || line.starts_with(kGoDone)) done.push_back(line);
  return done;
}

// Done lines whose note claims a write that nothing showed.
std::vector<std::string> DoneClaimingWritten(const std::vector<std::string>& log) {
  std::vector<std::string> claims;
  for (const std::string& line : DoneAtAll(log))
    if (line.find("записан") != std::string::npos || line.find("已写入") != std::string::npos) claims.push_back(line);
  return claims;
}

// Lines that show a word of the grid sign-extended: a run of eight or more hex
// digits that starts ffff, where the chip's word has sixteen bits at most.
std::vector<std::string> SignExtended(const std::vector<std::string>& log) {
  std::vector<std::string> wide;
  for (const std::string& line : log) {
    for (size_t at = 0; at < line.size();) {
      size_t end = at;
      while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
      const auto f = [](char c) { return c == 'f' || c == 'F'; };
      if (end - at >= 8 && std::all_of(line.begin() + at, line.begin() + at + 4, f)) {
        wide.push_back(line);
        break;
      }
      at = end == at ? at + 1 : end;
    }
  }
  return wide;
}

// The values a configuration log line gives its words ("Config = 3fff",
// "Fuse low=ff", "Option = 003f", the baseline PICs' "0fb OK"...): those
// wider than `bits`.
std::vector<std::string> WiderThan(const std::vector<std::string>& log, int bits) {
  static const std::regex labelled(
      R"((Config\d?|Option|Fuse[ A-Za-z]*|FUSE|Lock)\s*[=:]\s*([0-9A-Fa-f]+)|^([0-9A-Fa-f]+) OK$)");
  std::vector<std::string> wide;
  for (const std::string& line : log) {
    for (auto m = std::sregex_iterator(line.begin(), line.end(), labelled); m != std::sregex_iterator(); ++m) {
      const std::string digits = (*m)[2].matched ? (*m)[2] : (*m)[3];
      if (digits.size() > 8 || (std::stoull(digits, nullptr, 16) >> bits) != 0) {
        wide.push_back(line);
        break;
      }
    }
  }
  return wide;
}

// A pseudo-random image over the code and data areas, and configuration words
// with every other bit programmed: nothing an absent chip reads back.
void FillBuffer() {
  registry_tables::FillImage(0x1234567u);
  for (int i = 0; i < 64; ++i) Options[i] = (i & 1) ? 0x5555 : 0xAAAA;
}

class RegistryDeadChip : public testing::TestWithParam<KeyLine> {};

TEST_P(RegistryDeadChip, NothingIsDoneWithNothingAnswering) {
  const KeyLine& c = GetParam();
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  const size_t messages = e.ui.messages.size();
  const bool chosen = registry_tables::ChosenAsListed(c.name, c.tail, c.variant);
  if (const registry_tables::RefusedOnPurpose* refused = registry_tables::RefusedCase(c)) {
    EXPECT_FALSE(chosen) << "listed as refused (" << refused->why << "), and chosen";
    EXPECT_GT(e.ui.messages.size(), messages) << "refused without a word";
    return;
  }
  ASSERT_TRUE(chosen) << "refused at selection: " << testing::PrintToString(e.ui.messages);
  const bool carriesId = ExpectedId[0] != 0 || ExpectedId[1] != 0;
  e.sim.InsertChip((uint64_t(1) << 40) - 1);  // on every pin, answering nothing

  // The configuration as the grid holds it after selection, 32-bit words with
  // their unused bits set: what a write logs is the chip's word, never that.
  if (ChipWindow.OpEnabled(kOpWriteConfig)) {
    e.ui.answers.assign(16, true);
    const size_t from = e.ui.log.size();
    ToolWriteCfgExecute();
    e.ui.answers.clear();
    const std::vector<std::string> log = e.LogSince(from);
    EXPECT_TRUE(SignExtended(log).empty()) << testing::PrintToString(log);
    const int bits = registry_tables::ConfigWidthOf(c.key);
    if (bits == 0) {
      EXPECT_TRUE(WiderThan(log, 0).empty()) << "a configuration logged with no width listed for the key: "
                                             << testing::PrintToString(log);
    } else {
      EXPECT_TRUE(WiderThan(log, bits).empty()) << "wider than the chip's " << bits
                                                << "-bit words: " << testing::PrintToString(log);
    }
  }

  std::set<int32_t> ran, ranPast;  // the steps of each pass that ran
  for (const registry_tables::DeadChipStep& step : kDeadChipSteps) {
    if (step.op != 0 && !ChipWindow.OpEnabled(step.op)) continue;
    ran.insert(step.op);
    FillBuffer();
    const size_t from = e.ui.log.size();
    step.run();
    const std::vector<std::string> log = e.LogSince(from);
    EXPECT_TRUE(DoneClaimingWritten(log).empty()) << step.what << ": " << testing::PrintToString(log);
    // A line with identification bytes: the chip is asked first, and its
    // silence fails the step, note or not.
    const bool protects = step.op == kOpWriteConfig || step.op == kOpProtect;
    if (protects && carriesId) {
      EXPECT_TRUE(DoneAtAll(log).empty()) << step.what << ": " << testing::PrintToString(log);
      continue;
    }
    if (step.op == kOpErase && !carriesId) continue;
    EXPECT_TRUE(DoneAlone(log).empty()) << step.what << ": " << testing::PrintToString(log);
  }
  // An operator who goes on past the identification question: the write's own
  // read-back must still find that nothing was written, and no note may claim
  // a configuration or protection that nothing showed.
  for (const registry_tables::DeadChipStep& step : kDeadChipSteps) {
    if (step.op == kOpErase) continue;
    if (step.op != 0 && !ChipWindow.OpEnabled(step.op)) continue;
    ranPast.insert(step.op);
    FillBuffer();
    e.ui.answers.assign(16, true);
    const size_t from = e.ui.log.size();
    step.run();
    e.ui.answers.clear();
    const std::vector<std::string> log = e.LogSince(from);
    EXPECT_TRUE(DoneClaimingWritten(log).empty()) << step.what << " past the question: " << testing::PrintToString(log);
    if (step.op == kOpWrite || step.op == 0) {
      EXPECT_TRUE(DoneAlone(log).empty()) << step.what << " past the question: " << testing::PrintToString(log);
    }
  }
  // Each step ran in both passes (erase only in the first), or the module has
  // no such operation, or the table says why the window does not offer it.
  for (const registry_tables::DeadChipStep& step : kDeadChipSteps) {
    const bool served = step.op == 0 ? GoCount > 0 : CurrentServes(step.op);
    const bool bothRan = ran.count(step.op) != 0 && (step.op == kOpErase || ranPast.count(step.op) != 0);
    if (bothRan || !served || registry_tables::SkippedStep(c.key, step.op) != nullptr) continue;
    ADD_FAILURE() << step.what << " did not run in both passes, and the module serves it";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, RegistryDeadChip, testing::ValuesIn(RegistryLines()), NameOf);

// The AVR family keys.
constexpr const char* kAvrKeys[] = {
    "ATMEGA_ALL", "ATMEGA48",  "ATMEGA_ALL_ISP", "ATMEGA48ISP", "ATMEGA162",  "ATMEGA161", "ATMEGA163", "ATTINY1",
    "AT90S2323HI", "ATTINY28", "ATTINY26HI",     "ATTINY2",     "ATTINY2313", "ATTINY25",  "AT90S",     "AT90S2333",
    "AT90S8515",  "AT90S8535", "AT90S8515S",     "ATMEGAISP",   "ATMEGAX",    "ATMEGA163ISP", "AT90ISP",
};

// Go with nothing ticked but the data write, on the first line of each AVR key
// whose Go list has one and that carries identification bytes: the signature
// compare (or the entry) stops it on a silent chip before anything is written,
// and past the question the write's own read-back does. Model 3000 with
// firmware 6.00, on which every AVR key runs.
TEST(RegistryDeadChipDataWrite, AGoOfTheDataWriteAloneIsNeverDone) {
  const auto byKey = LinesByKey(3000, 0);
  for (const char* key : kAvrKeys) {
    SCOPED_TRACE(key);
    const auto lines = byKey.find(key);
    ASSERT_NE(lines, byKey.end());
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    bool found = false;
    for (const ListedDevice& d : lines->second) {
      if (!NamesId(d.tail) || ChooseDevice(d.name, d.tail, 0) != 1) continue;
      if (std::find(GoList, GoList + GoCount, kOpWriteData) == GoList + GoCount) continue;
      SCOPED_TRACE(d.name);
      found = true;
      for (int32_t i = 0; i < GoCount; ++i) e.Tick(GoList[i], GoList[i] == kOpWriteData);
      e.sim.InsertChip((uint64_t(1) << 40) - 1);
      FillBuffer();
      std::vector<std::string> log = e.Go();
      EXPECT_TRUE(DoneAtAll(log).empty()) << testing::PrintToString(log);
      // Stopped before anything was written: no read-back failed at an address.
      EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                               [](const std::string& l) { return l.find("Ошибка в:") != std::string::npos; }))
          << testing::PrintToString(log);
      FillBuffer();
      e.ui.answers.assign(16, true);
      log = e.Go();
      e.ui.answers.clear();
      EXPECT_TRUE(DoneAlone(log).empty()) << "past the question: " << testing::PrintToString(log);
      EXPECT_TRUE(DoneClaimingWritten(log).empty()) << "past the question: " << testing::PrintToString(log);
      break;
    }
    // The ATtiny28 has no EEPROM.
    EXPECT_EQ(found, std::string(key) != "ATTINY28") << "a line with a data write and identification";
  }
}

}  // namespace
