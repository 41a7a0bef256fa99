// The AT89S52ISP, AT89S8252ISP and AT89S8253ISP modules against the AT89
// models' serial interface, on a board at the in-circuit cable and in the
// socket, through the shipped device lines: round trips on configuration
// files and on pin maps, the speed search on a slow crystal, the lock modes
// read back from the model, the AT89S8253's fuses and lock byte, the
// identification check and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"
#include "sim/cable_board.h"
#include "sim/config_at89s52isp.h"
#include "support/supply_invariant.h"

namespace {

constexpr uint32_t kFastCrystal = 12'000'000;
constexpr uint32_t kSlowCrystal = 2'000'000;  // SCK too fast for it below step 3

enum class Place { kCable, kSocket };

// An AT89 serial module driven as the shell drives it, the chip on a board at
// the cable or in the socket.
class SerialSession : public Mcs51Session {
 public:
  explicit SerialSession(const std::string& firmware = "4.00") : Mcs51Session(firmware) {}

  std::shared_ptr<At89Flash> Put(const At89Part& part, Place place, uint32_t crystalHz = kFastCrystal) {
    auto chip = std::make_shared<At89Flash>(part, Mcs51Dip40());
    chip->crystalHz = crystalHz;
    if (place == Place::kCable) {
      sim.InsertChip(std::make_shared<CableBoard>(chip, SerialIspCable(9, 6, 7, 8, {40}, {20})), 1);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }
  std::shared_ptr<At89Flash> Put(const std::string& part, Place place, uint32_t crystalHz = kFastCrystal) {
    return Put(*FindAt89Part(part), place, crystalHz);
  }
  // The line of `name` in the cable's list or the socket's.
  bool Choose(const std::string& name, Place place) {
    return Select(name, ListedTail(name, place == Place::kCable ? "device3100isp.lst" : "device3000.lst"));
  }
};

struct Trip {
  const char* name;  // shown name in the list of its place
  const char* part;
  Place place;
  uint32_t size;
  uint32_t planted;  // where verify finds a stuck bit
  uint32_t crystalHz;
};
// The AT89S52's planted bits sit in the third 64-byte group of a 256-byte
// page (p + 128 + 9), the AT89S8253's at byte 5 of its 64-byte page at 0x40.
// In the socket without a crystal the chip runs on the programmer's clock.
const Trip kTrips[] = {
    {"AT89S52", "AT89S52", Place::kCable, 0x2000, 0x1E89, kFastCrystal},
    {"AT89S52(SPI)", "AT89S52", Place::kSocket, 0x2000, 0x1089, 0},
    {"AT89S51", "AT89S51", Place::kCable, 0x1000, 0x0E89, kFastCrystal},
    {"AT89S52(SlowSPI)", "AT89S52", Place::kCable, 0x2000, 0x1E89, kFastCrystal},
    {"AT89S52(SlowSPI)", "AT89S52", Place::kSocket, 0x2000, 0x0189, kFastCrystal},
    {"AT89S8253", "AT89S8253", Place::kCable, 0x3000, 0x0045, kFastCrystal},
    {"AT89S8253(SPI)", "AT89S8253", Place::kSocket, 0x3000, 0x0045, 0},
};

// Blank check, write, verify, read back into a cleared buffer; blank check of
// the written chip fails at its first written address; a bit stuck in a fresh
// chip is found by the write's read-back and by verify at its address.
void RoundTrips(const std::string& firmware) {
  for (const Trip& t : kTrips) {
    SCOPED_TRACE(std::string(t.name) + (t.place == Place::kCable ? " on the cable" : " in the socket") + ", firmware " +
                 firmware);
    SerialSession session(firmware);
    auto chip = session.Put(t.part, t.place, t.crystalHz);
    ASSERT_TRUE(session.Choose(t.name, t.place));
    EXPECT_EQ(session.sim.ConfigurationName(), t.place == Place::kCable ? "at89s52isp" : "at89s52dip40");
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), t.size - 1);
    const std::vector<uint8_t> data = TestPattern(t.size, t.size + 5);
    Load(data);

    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->code, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);

    std::memset(CodeBuffer, 0, t.size + 1);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[t.size], 0) << "nothing past the chip";

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->code, std::vector<uint8_t>(t.size, 0xFF));

    CodeBuffer[t.planted] = 0x58;
    chip->faults.stuck.push_back({t.planted, 0x02, 0x02});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(At89SerialModules, RoundTripsOnConfigurationFiles) { RoundTrips("4.00"); }

TEST(At89SerialModules, RoundTripsOnPinMaps) { RoundTrips("6.00"); }

// How often `pattern` occurs in the bulk writes.
size_t Occurrences(const std::vector<std::vector<uint8_t>>& writes, const std::vector<uint8_t>& pattern) {
  size_t n = 0;
  for (const auto& w : writes)
    for (auto it = w.begin(); (it = std::search(it, w.end(), pattern.begin(), pattern.end())) != w.end(); ++it) ++n;
  return n;
}

// A board with a slow crystal answers from step 3 on: the tries at steps 0 to
// 2 fail, and everything after the entry is clocked with two delay units per
// half bit.
TEST(At89SerialModules, ASlowCrystalIsServedAtTheStepThatAnswers) {
  SimulatorFaultsExpected garbled("the steps too fast for the crystal garble the enable frames");
  SerialSession session;
  auto chip = session.Put("AT89S52", Place::kCable, kSlowCrystal);
  ASSERT_TRUE(session.Choose("AT89S52", Place::kCable));
  const std::vector<uint8_t> data = TestPattern(0x2000, 3);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->code, data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(Count(session.sim.trace, "reply 64"), 3 * 32 + 1 + 1 + 0x2000 / 64 + 1)
      << "tries, the lock bits, then the pages";
  EXPECT_EQ(Occurrences(session.sim.writes, {0x66}), 32u * 4) << "whole bytes only in the tries of step 0";
  EXPECT_GT(Occurrences(session.sim.writes, {0x63, 0x00, 0x00, 0x62}), 0x2000u * 8);
  EXPECT_EQ(Occurrences(session.sim.writes, {0x63, 0x00, 0x00, 0x00}), 0u) << "no slower step";
  for (const std::string& e : session.sim.errors) EXPECT_NE(e.find("is not one of the chip's"), std::string::npos) << e;
}

// A chip that never answers: 320 tries, the module's lines, ErrorFlag 1,
// nothing left on.
TEST(At89SerialModules, NoAnswerAfterEveryStepFailsWithNothingOn) {
  const struct {
    const char* name;
    const char* part;
    size_t tries;
    std::vector<std::string> russian;
    std::vector<std::string> chinese;
  } cases[] = {
      {"AT89S52", "AT89S52", 320, {"Ошибка контакта ножки"}, {"连接错误!"}},
      {"AT89S52(SlowSPI)", "AT89S52", 32, {"Ошибка контакта ножки"}, {"连接错误!"}},
      // The identification check adds its own line.
      {"AT89S8253",
       "AT89S8253",
       320,
       {"Неконтакт пинов!(Нужно записывать фузе с   CKSEL=Внутренн.RC генератор, и   SPIEN=0)", "Неконтакт пинов!"},
       {"Ошибка! Возм. причины:", "1 Неконтакт пина; 2 Ошиб. настройки CKSEL; 3 ISP-режим запр.(SPIEN=0 см.справ.докум.)",
        "Неконтакт пинов!"}},
  };
  for (const auto& c : cases) {
    for (int language : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " language " + std::to_string(language));
      SerialSession session;
      session.Put(c.part, Place::kCable, 0);  // no clock: the chip never answers
      ASSERT_TRUE(session.Choose(c.name, Place::kCable));
      LanguageFlag = language;
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(kOpRead), 1);
      LanguageFlag = 0;
      EXPECT_EQ(Count(session.sim.trace, "reply 64"), c.tries + 1) << "the tries and the supply check";
      EXPECT_EQ(session.ui.LogTexts(), language == 1 ? c.chinese : c.russian);
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Lock choices 0, 1 and 2 of both twins: one whole entry per mode, the model's
// lock bits as chosen.
TEST(At89SerialModules, LockChoicesRunOneEntryPerModeAndTheModelFollows) {
  for (const char* name : {"AT89S52", "AT89S52(SlowSPI)"}) {
    for (int32_t choice : {0, 1, 2}) {
      SCOPED_TRACE(std::string(name) + " choice " + std::to_string(choice));
      SerialSession session;
      auto chip = session.Put("AT89S52", Place::kCable);
      ASSERT_TRUE(session.Choose(name, Place::kCable));
      EXPECT_EQ(Options[128], 1) << "the box starts on its second item";
      Options[128] = choice;
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(kOpProtect), 0);
      EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x15"), size_t(choice + 1));
      EXPECT_EQ(chip->lockBits, (1 << (choice + 1)) - 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// A lock write that does not take fails the lock at once, though the later
// modes would have set the bits; a choice outside the box sends nothing.
TEST(At89SerialModules, AFailedLockWriteFailsTheLock) {
  SerialSession session;
  auto chip = session.Put("AT89S52", Place::kSocket);
  ASSERT_TRUE(session.Choose("AT89S52(SPI)", Place::kSocket));
  chip->lockWritesLost = 1;
  Options[128] = 2;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка защиты!");
  EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x28"), 1u) << "no second entry";
  EXPECT_TRUE(session.PowerIsOff());

  Options[128] = 3;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// A chip whose lock bit 2 hides its code: blank check, verify and read fail
// with the protection's message and read nothing into the buffer.
TEST(At89SerialModules, AChipWhoseLockHidesItsCodeIsNotReadAsData) {
  const struct {
    const char* name;
    const char* part;
    Place place;
  } lines[] = {{"AT89S52", "AT89S52", Place::kCable},
               {"AT89S52(SlowSPI)", "AT89S52", Place::kSocket},
               {"AT89S8253(SPI)", "AT89S8253", Place::kSocket}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.name);
    SerialSession session;
    auto chip = session.Put(l.part, l.place);
    ASSERT_TRUE(session.Choose(l.name, l.place));
    std::fill(chip->code.begin(), chip->code.end(), 0x00);
    chip->lockBits = 0b011;
    const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    for (int32_t op : {kOpBlankCheck, kOpVerify, kOpRead}) {
      SCOPED_TRACE(op);
      std::memset(CodeBuffer, 0x5A, size);
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"});
      EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0x5A; }));
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Lock bit 2 alone hides the code; lock bit 1 alone only stops programming,
// and the code reads as ever.
TEST(At89SerialModules, LockBit2HidesTheCodeAndLockBit1DoesNot) {
  SerialSession session;
  auto chip = session.Put("AT89S52", Place::kCable);
  ASSERT_TRUE(session.Choose("AT89S52", Place::kCable));
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (size_t i = 0; i < chip->code.size(); ++i) chip->code[i] = uint8_t(i * 7 + 3);
  chip->lockBits = 0b010;
  std::memset(CodeBuffer, 0x5A, size);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"});
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0x5A; }));
  EXPECT_TRUE(session.PowerIsOff());

  chip->lockBits = 0b001;
  EXPECT_EQ(session.Run(kOpRead), 0) << session.ui.LastLog();
  EXPECT_TRUE(std::equal(CodeBuffer, CodeBuffer + size, chip->code.begin()));
}

// The signature read logs the three bytes; a locked chip still answers its
// entry and is erased.
TEST(At89SerialModules, SignatureAndALockedChipErased) {
  SerialSession session;
  auto chip = session.Put("AT89S52", Place::kCable);
  ASSERT_TRUE(session.Choose("AT89S52", Place::kCable));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LastLog(), "MFA=1e,52,06,");
  chip->code[0x100] = 0x12;
  Options[128] = 2;
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->lockBits, 0);
  EXPECT_EQ(chip->code[0x100], 0xFF);
}

// A weak supply stops every operation of every module before anything is
// shifted: "Питание слабое!" alone, ErrorFlag 1, nothing on, the chip untouched.
TEST(At89SerialModules, AWeakSupplyStopsEveryOperation) {
  const struct {
    const char* name;
    const char* part;
    Place place;
  } lines[] = {{"AT89S52", "AT89S52", Place::kCable},
               {"AT89S52(SPI)", "AT89S52", Place::kSocket},
               {"AT89S52(SlowSPI)", "AT89S52", Place::kCable},
               {"AT89S8253(SPI)", "AT89S8253", Place::kSocket}};
  for (const auto& l : lines) {
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig}) {
      SCOPED_TRACE(std::string(l.name) + " op " + std::to_string(op));
      SerialSession session;
      auto chip = session.Put(l.part, l.place);
      ASSERT_TRUE(session.Choose(l.name, l.place));
      Load(std::vector<uint8_t>(0x3000, 0));
      const uint8_t configuration = chip->configuration;
      session.sim.weakSupply = true;
      session.ui.log.clear();
      const int32_t result = session.Run(op);
      const auto log = session.ui.LogTexts();
      const bool unserved = log == std::vector<std::string>{"Операция не поддерживается!"};
      if (!unserved) {
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "Питание слабое!");
      }
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
      EXPECT_EQ(chip->lockBits, 0);
      EXPECT_EQ(chip->configuration, configuration);
    }
  }
}

// A board with a slow crystal: the AT89S8253 answers from step 3, and reading
// its fuses says so.
TEST(At89SerialModules, TheAT89S8253SaysTheStepItAnsweredAt) {
  SimulatorFaultsExpected garbled("the steps too fast for the crystal garble the enable frames");
  SerialSession session;
  auto chip = session.Put("AT89S8253", Place::kCable, kSlowCrystal);
  ASSERT_TRUE(session.Choose("AT89S8253", Place::kCable));
  Options[0] = 0;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], chip->configuration);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"MPU run cycle: 3"});
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"MFA=1e,73,ff,"});
  for (const std::string& e : session.sim.errors) EXPECT_NE(e.find("is not one of the chip's"), std::string::npos) << e;
}

// The Go list writes the fuses before verify and locks last; the grid's
// defaults send lock AC E4 and fuses AC 1E, and the ISP bit goes out as 0
// whatever the grid says. A locked chip is still erased.
TEST(At89SerialModules, AnAT89S8253GoRunWithTheGridDefaults) {
  SerialSession session;
  auto chip = session.Put("AT89S8253", Place::kSocket);
  chip->code[0x100] = 0x00;
  ASSERT_TRUE(session.Choose("AT89S8253(SPI)", Place::kSocket));
  EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 25, 24, 26}));
  EXPECT_EQ(Options[0] & 0x0F, 0x0E);
  EXPECT_EQ(Options[1] & 0x07, 0x04);
  const std::vector<uint8_t> data = TestPattern(0x3000, 12);
  Load(data);
  session.sim.ClearRecord();
  RunGoList();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(chip->code, data);
  EXPECT_EQ(Occurrences(session.sim.writes, {0x66, 0xAC, 0x66, 0x1E, 0x66, 0xFF, 0x66, 0xFF}), 1u);
  EXPECT_EQ(Occurrences(session.sim.writes, {0x66, 0xAC, 0x66, 0xE4, 0x66, 0xFF, 0x66, 0xFF}), 1u);
  EXPECT_EQ(chip->configuration & 0x0F, 0x0E);
  EXPECT_EQ(chip->lockBits, 0x03) << "LB1 and LB2";
  EXPECT_TRUE(session.PowerIsOff());

  // The lock hides the signature: the lock bits say why, and only the erase
  // still serves the chip.
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"});
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->lockBits, 0);
  EXPECT_EQ(chip->code, std::vector<uint8_t>(0x3000, 0xFF));

  Options[0] |= 1;  // "Зпр.ISP"
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(Occurrences(session.sim.writes, {0x66, 0xAC, 0x66, 0x1E, 0x66, 0xFF, 0x66, 0xFF}), 1u);
  EXPECT_EQ(session.Run(kOpReadId), 0) << "serial programming still on";
}

// A chip whose first signature byte is not Atmel's: "Неконтакт пинов!", and
// nothing after the signature read; the signature read itself still logs.
TEST(At89SerialModules, TheAT89S8253RefusesAChipThatIsNotAtmels) {
  At89Part other = *FindAt89Part("AT89S8253");
  other.signature[0] = 0x1F;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadConfig}) {
    SCOPED_TRACE(op);
    SerialSession session;
    auto chip = session.Put(other, Place::kCable);
    ASSERT_TRUE(session.Choose("AT89S8253", Place::kCable));
    Load(std::vector<uint8_t>(0x3000, 0));
    Options[0] = 0x12345;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Неконтакт пинов!"});
    EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x15"), 1u) << "one entry only";
    EXPECT_EQ(Options[0], 0x12345);
    EXPECT_EQ(chip->code, std::vector<uint8_t>(0x3000, 0xFF));
    EXPECT_EQ(chip->lockBits, 0);
    EXPECT_TRUE(session.PowerIsOff());
  }
  SerialSession session;
  session.Put(other, Place::kCable);
  ASSERT_TRUE(session.Choose("AT89S8253", Place::kCable));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LastLog(), "MFA=1f,73,ff,");
}

// Without vcc= the AT89S8253 runs at 5 V, not at 0 mV.
TEST(At89SerialModules, TheAT89S8253WithoutVccRunsAt5V) {
  SerialSession session;
  auto chip = session.Put("AT89S8253", Place::kSocket);
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("AT89S8253", "AT89S8253ISP 2 len=12288"));
  EXPECT_EQ(Count(session.sim.trace, "param 0x13 = 0x32"), 1u);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
}

}  // namespace
