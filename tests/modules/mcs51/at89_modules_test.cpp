// The AT89S5X, P89C5WD, P89C51 and AT89S8253 modules against the AT89 models
// in the socket and on the 44-pin adapter, through the shipped device lines:
// round trips of a chip of each sheet, planted faults found at their address,
// the signature checks, lock choices read back from the model, the sized
// module's lock attempts and erase check, the fuse and lock bytes of the
// AT89S8253, and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"

namespace {

// No pin carries the auxiliary programming supply either.
bool AuxIsOff(const Mcs51Session& session) {
  for (int pin = 1; pin <= kSocketPins; ++pin)
    if (session.sim.pins[pin].aux) return false;
  return true;
}

struct Chip {
  const char* name;   // shown name in the device list
  const char* part;   // the model
  uint32_t size;      // what the code operations reach in the buffer
  uint32_t codeLast;  // the shell's last code address; blank check ends there
  uint32_t planted;   // where verify finds a stuck bit
  bool lockRead = false;  // the read starts on the lock bits (one block)
};
const Chip kChips[] = {
    {"AT89S51", "AT89S51", 0x1000, 0x0FFF, 0x0E3C, true},
    {"AT89S52", "AT89S52", 0x2000, 0x1FFF, 0x1E3C, true},
    {"AT89S53", "AT89S53", 0x3000, 0x2FFF, 0x2E3C},
    {"AT89C55", "AT89C55", 0x5000, 0x4FFF, 0x4E3C},
    {"AT87F51", "AT87F51", 0x1000, 0x0FFF, 0x0E3C},
    {"AT89S8253", "AT89S8253", 0x3800, 0x2FFF, 0x3456},  // in the data EEPROM
    {"AT89/87_8K", "AT89S52", 0x2000, 0x1FFF, 0x1E3C, true},
    {"AT87_8K(OTP)", "AT87F52", 0x2000, 0x1FFF, 0x1E3C},
};

// Blank check, write, verify, read back into a cleared buffer in 256-byte
// blocks, blank check of the written chip failing at its first written
// address, and a bit stuck in a fresh chip found by the write's own read-back,
// and by verify, with the chip's byte.
void RoundTripEachChip(const std::string& firmware) {
  for (const Chip& c : kChips) {
    SCOPED_TRACE(std::string(c.name) + " on firmware " + firmware);
    Mcs51Session session(firmware);
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(session.SelectListed(c.name));
    EXPECT_EQ(session.sim.ConfigurationName(), "vtm2003");
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), c.codeLast);
    const std::vector<uint8_t> data = TestPattern(c.size, c.size + 3);
    Load(data);

    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(ChipImage(*chip, c.size), data);
    EXPECT_EQ(session.Run(kOpVerify), 0);

    std::memset(CodeBuffer, 0, c.size + 1);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(Count(session.sim.trace, "block read 256"), c.size / 256 + (c.lockRead ? 1 : 0));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[c.size], 0) << "nothing past the chip";

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);

    chip = session.Insert(c.part);
    CodeBuffer[c.planted] = 0x58;
    chip->faults.stuck.push_back({c.planted, 0x02, 0x02});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(At89Modules, EachChipRoundTripsOnConfigurationFiles) { RoundTripEachChip("4.00"); }

TEST(At89Modules, EachChipRoundTripsOnPinMaps) { RoundTripEachChip("6.00"); }

// The AT89S8253's blank check covers its code only: a chip whose data EEPROM
// holds data is blank.
TEST(At89Modules, TheAT89S8253BlankCheckLeavesTheDataEeprom) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8253");
  ASSERT_TRUE(session.SelectListed("AT89S8253"));
  std::fill(chip->data.begin(), chip->data.end(), 0x00);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->code[0x2FFF] = 0x7E;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0x2FFF);
  EXPECT_EQ(ErrorValue, 0x7E);
}

// The AT89S52 is written 32 bytes to a bulk write; the slow speed waits one
// more 0x19 after each byte.
TEST(At89Modules, TheAT89S52WriteFlushesEvery32BytesAndTheSlowSpeedWaitsLonger) {
  for (int32_t speed : {0, 1}) {
    SCOPED_TRACE(speed);
    Mcs51Session session;
    auto chip = session.Insert("AT89S52");
    ASSERT_TRUE(session.SelectListed("AT89S52"));
    Options[129] = speed;
    const std::vector<uint8_t> data = TestPattern(0x2000, 7);
    Load(data);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->code, data);
    EXPECT_EQ(StrobesPerWrite(session.sim.writes), std::vector<size_t>(0x2000 / 32, 32));
    EXPECT_EQ(Count(session.sim.trace, "wait 0x19"), size_t(0x2000 * (2 + speed)));
  }
}

// An AT87F51 cannot set a cleared bit again: written twice with other data,
// the second write's read-back, and verify, stop at the first byte the second
// data would need a 1 in.
TEST(At89Modules, AnAT87F51WrittenTwiceFailsVerifyWhereABitCannotReturn) {
  Mcs51Session session;
  auto chip = session.Insert("AT87F51");
  ASSERT_TRUE(session.SelectListed("AT87F51"));
  const std::vector<uint8_t> first = TestPattern(0x1000, 21);
  const std::vector<uint8_t> second = TestPattern(0x1000, 22);
  Load(first);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  Load(second);
  size_t a = 0;
  while ((second[a] & ~first[a]) == 0) ++a;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(a));
  EXPECT_EQ(ErrorValue, first[a] & second[a]);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(a));
  EXPECT_EQ(ErrorValue, first[a] & second[a]);
  // The erase pulse does nothing on it: the read-back says so.
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(session.PowerIsOff());
}

// The adapter feeds the chip through 42, VPP through 33 (31 for the
// AT89S8253); the AT89S5X reports the adapter's contact mask.
TEST(At89Modules, OnTheAdapterTheChipsAreFedThrough42) {
  const struct {
    const char* name;
    const char* part;
    uint32_t size;
    const char* vpp;  // the VPP pin parameter
    std::vector<int32_t> contact;
  } cases[] = {
      {"AT89S52*P44", "AT89S52", 0x2000, "param 0x14 = 0x21", {20, 0x7FEFFDFF, 0x83FF * 2}},
      {"AT89C55*P44", "AT89C55", 0x5000, "param 0x14 = 0x21", {20, 0x7FEFFDFF, 0x1FE}},
      {"AT89S8253*P44", "AT89S8253", 0x3800, "param 0x14 = 0x1F", {20, 0x7FEFFDFF, 0x1FE}},
  };
  for (const char* firmware : {"4.00", "5.00"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + firmware);
      Mcs51Session session(firmware);
      auto chip = session.Insert(c.part, true);
      ASSERT_TRUE(session.SelectListed(c.name));
      EXPECT_EQ(session.sim.ConfigurationName(), "vtm2003at51plcc44");
      EXPECT_EQ(std::vector<int32_t>(ChipInfo + gndPin, ChipInfo + 8), c.contact);
      const std::vector<uint8_t> data = TestPattern(c.size, 5);
      Load(data);
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(kOpWrite), 0);
      EXPECT_EQ(ChipImage(*chip, c.size), data);
      EXPECT_GT(Count(session.sim.trace, "param 0x15 = 0x2A"), 0u) << "VCC on 42";
      EXPECT_GT(Count(session.sim.trace, c.vpp), 0u);
      EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x28"), 0u);
      EXPECT_EQ(session.Run(kOpVerify), 0);
    }
  }
}

TEST(At89Modules, LockChoicesLeaveTheChosenLockBits) {
  const struct {
    const char* name;
    const char* part;
  } chips[] = {{"AT89S51", "AT89S51"}, {"AT89S53", "AT89S53"}, {"AT89C52", "AT89C52"},
               {"AT89/87_4K", "AT89S51"}, {"AT87_4K(OTP)", "AT87F51"}};
  const uint8_t lockBits[] = {0b001, 0b011, 0b111};
  for (const auto& c : chips) {
    for (int32_t choice = 0; choice < 3; ++choice) {
      SCOPED_TRACE(std::string(c.name) + " choice " + std::to_string(choice));
      Mcs51Session session;
      auto chip = session.Insert(c.part);
      ASSERT_TRUE(session.SelectListed(c.name));
      Options[128] = choice;
      session.ui.log.clear();
      EXPECT_EQ(session.Run(kOpProtect), 0);
      EXPECT_EQ(chip->lockBits, lockBits[choice]);
      EXPECT_TRUE(session.ui.LogTexts().empty());
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// The AT89S51/52 show their lock bits: a lock write the chip lost is a failure.
TEST(At89Modules, ALostLockWriteFailsTheAT89S5XLock) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S52");
  ASSERT_TRUE(session.SelectListed("AT89S52"));
  Options[128] = 1;
  chip->lockWritesLost = 1;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка защиты!"});
  EXPECT_TRUE(session.PowerIsOff());
  // An erase takes the lock bits away and is read back.
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->lockBits, 0);
}

TEST(At89Modules, TheP89C51SignatureDecidesTheWrite) {
  Mcs51Session session;
  auto chip = session.Insert("AT89C52");
  ASSERT_TRUE(session.Select("AT89C51", "P89C51 1 #1E 51 00 00"));
  Load(TestPattern(0x1000, 3));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Не та микросхема: ожидается ID 1E 51, прочитано 1E 52",
                                                             "Ошибка модели!"}));
  EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
  EXPECT_TRUE(session.PowerIsOff());
  LanguageFlag = 1;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"芯片ID不符: 应为 1E 51, 读出 1E 52", "错误的型号!"}));
  LanguageFlag = 0;
  // The operator who goes on past the question has the chip written and read back.
  session.ui.answers = {true};
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(ChipImage(*chip, 0x1000), TestPattern(0x1000, 3));
  // The chip's own signature shows on op 28.
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"MFA = 1e,52,ff"});
}

// The AT89S5X and the sized module read the signature where each sheet keeps
// it: the AT89S51/52 at 000H, 100H and 200H, the AT89S53 and the one-time
// AT87F at 030H on (032H reads erased).
TEST(At89Modules, TheAT89S5XReadsTheSignatureWhereTheSheetKeepsIt) {
  const struct {
    const char* name;
    const char* chip;
    const char* line;
  } cases[] = {{"AT89S51", "AT89S51", "MFA = 1e,51,06"},
               {"AT89S52", "AT89S52", "MFA = 1e,52,06"},
               {"AT89S53", "AT89S53", "MFA = 1e,53,ff"},
               {"AT89/87_8K", "AT89S52", "MFA = 1e,52,06"},
               {"AT87_8K(OTP)", "AT87F52", "MFA = 1e,52,ff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mcs51Session session;
    session.Insert(c.chip);
    ASSERT_TRUE(session.SelectListed(c.name));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.line});
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Lock bit 2 hides code and signature (every read answers 0xFF). Where the
// sheet reads the lock bits, read, blank check and verify fail with the
// protection's message and read nothing; where it does not, what the chip
// answered is put to the signature and said to be maybe protected. A blank chip
// of those still reads as blank.
TEST(At89Modules, AChipWhoseLockHidesItsCodeIsNotReadAsData) {
  const struct {
    const char* name;
    const char* part;
    const char* said;
  } cases[] = {
      {"AT89S51", "AT89S51", "ИМС защищена!"},
      {"AT89S52*P44", "AT89S52", "ИМС защищена!"},
      {"AT89/87_8K", "AT89S52", "ИМС защищена!"},
      {"AT89S53", "AT89S53", "Возможно не снята защита ИМС!"},
      {"AT89S8252", "AT89S8252", "Возможно не снята защита ИМС!"},
      {"AT89C52", "AT89C52", "Возможно не снята защита ИМС!"},
      {"AT87F51", "AT87F51", "Возможно не снята защита ИМС!"},
      {"AT87_8K(OTP)", "AT87F52", "Возможно не снята защита ИМС!"},
      {"AT89S8253", "AT89S8253", "Возможно не снята защита ИМС!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mcs51Session session;
    auto chip = session.Insert(c.part, std::string(c.name).ends_with("*P44"));
    ASSERT_TRUE(session.SelectListed(c.name));
    const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    std::memset(CodeBuffer, 0x5A, size);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpRead), 0) << "a blank chip reads";
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0xFF; }));

    std::fill(chip->code.begin(), chip->code.end(), 0x00);
    chip->lockBits = 0b011;
    for (int32_t op : {kOpRead, kOpBlankCheck, kOpVerify}) {
      SCOPED_TRACE(op);
      std::memset(CodeBuffer, 0x5A, size);
      session.ui.log.clear();
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1);
      const std::vector<std::string> log = session.ui.LogTexts();
      EXPECT_NE(std::find(log.begin(), log.end(), c.said), log.end()) << testing::PrintToString(log);
      if (op == kOpRead && std::string(c.said) == "ИМС защищена!") {
        EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0x5A; }));
      }
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Where the sheet gives no lock read, a lock that ran its cycles says in its
// result line that it was written and cannot be read back; where it does, the
// result line is the plain one.
TEST(At89Modules, ALockTheChipCannotShowSaysSoInItsResultLine) {
  const struct {
    const char* name;
    const char* part;
    bool readable;
  } cases[] = {{"AT89S51", "AT89S51", true},       {"AT89/87_4K", "AT89S51", true},
               {"AT89S53", "AT89S53", false},      {"AT89S8252", "AT89S8252", false},
               {"AT89C52", "AT89C52", false},      {"AT87F52", "AT87F52", false},
               {"AT87_4K(OTP)", "AT87F51", false}, {"AT89S8253", "AT89S8253", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mcs51Session session;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(session.SelectListed(c.name));
    Options[128] = 1;
    EXPECT_EQ(session.Run(kOpProtect), 0) << testing::PrintToString(session.ui.LogTexts());
    EXPECT_EQ(chip->lockBits, 0b011);
    ReportResult(ErrorFlag);
    EXPECT_EQ(session.ui.log.back().text,
              c.readable ? "Сделано." : "Сделано. Защита не проверена: прочитать её нельзя");
    // The note is this operation's: the next reports plainly.
    ReportResult(0);
    EXPECT_EQ(session.ui.log.back().text, "Сделано.");
  }
}

// A signature of FF FF (an empty socket, or lock bit 2 set) stops the blank
// check with its warning.
TEST(At89Modules, AP89C51BlankCheckOfASignatureReadingFFFFWarns) {
  Mcs51Session session;
  LanguageFlag = 1;
  auto chip = session.Insert("AT89C51");
  ASSERT_TRUE(session.SelectListed("AT89C51"));
  chip->lockBits = 0b011;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"器件可能加了密!"});
  EXPECT_EQ(Count(session.sim.trace, "block read 256"), 1u) << "the signature only";
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(At89Modules, TheSizedModuleServesTheSizeItsLineGives) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("AT89/87", "P89C5WD 0 fla=8192"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x1FFF);
  EXPECT_EQ(ChipIndex, 0);
  // Without fla= nothing would be reached: refused, and so is every operation.
  session.Select("AT89/87", "P89C5WD 0");
  EXPECT_EQ(session.ui.messages.back(), "Эта ИМС не поддерживается: нет fla=!");
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// Lock attempts: the third that takes logs "2" and passes; five lost fail.
TEST(At89Modules, TheSizedModuleTriesTheLockFiveTimes) {
  const struct {
    int lost;
    int32_t error;
    std::vector<std::string> log;
    uint8_t lockBits;
  } cases[] = {
      {0, 0, {}, 0b001},
      {2, 0, {"2"}, 0b001},
      {5, 1, {"Ошибка защиты!"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lost);
    Mcs51Session session;
    auto chip = session.Insert("AT89S52");
    ASSERT_TRUE(session.SelectListed("AT89/87_8K"));
    Options[128] = 0;
    chip->lockWritesLost = c.lost;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpProtect), c.error);
    EXPECT_EQ(session.ui.LogTexts(), c.log);
    EXPECT_EQ(chip->lockBits, c.lockBits);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(AuxIsOff(session));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.lockBits ? "Lock= 04" : "Lock= 00"});
  }
}

// The erase reads the lock bits back, then the cells; a one-time part has no
// erase.
TEST(At89Modules, TheSizedModulesEraseIsChecked) {
  Mcs51Session session;
  LanguageFlag = 1;
  auto chip = session.Insert("AT89S52");
  ASSERT_TRUE(session.SelectListed("AT89/87_8K"));
  chip->code[0x100] = 0;
  chip->lockBits = 0b001;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
  chip->lockBits = 0b001;
  chip->eraseKeepsLockBits = true;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"擦除失败!需要重新操作。"});
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(AuxIsOff(session));

  // Nor has it a lock read.
  ASSERT_TRUE(session.SelectListed("AT87_8K(OTP)"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.Run(kOpReadConfig), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

TEST(At89Modules, TheAT89S8253SignatureDecidesBlankCheckAndWrite) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8253");
  ASSERT_TRUE(session.Select("AT89S8253", "AT89S8253 1 #1E 72 00 00"));
  const std::vector<uint8_t> data = TestPattern(0x3800, 8);
  Load(data);
  const std::string named = "Не та микросхема: ожидается ID 1E 72, прочитано 1E 73";
  for (int32_t op : {kOpBlankCheck, kOpWrite, kOpErase}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    const std::vector<std::string> log =
        op == kOpErase ? std::vector<std::string>{named} : std::vector<std::string>{named, "Ошибочный тип ИМС!"};
    EXPECT_EQ(session.ui.LogTexts(), log);
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(ChipImage(*chip, 0x3800), std::vector<uint8_t>(0x3800, 0xFF));
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[0x37FF], 0xFF);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"MFA = 1e,73"});
}

// Another chip that answers, in the socket of a line that carries
// identification bytes: protect and the configuration write read the
// signature first and name both chips. Answered no (the question's default),
// nothing reaches the chip's lock or fuse bits; answered yes, they are
// programmed as the operator chose. No other part answers the AT89S8253's
// modes at its 3.3 V: it stands in the socket of a line that names another
// signature.
TEST(At89Modules, ProtectAndFuseWriteStopAtAnotherChipUnlessTheOperatorGoesOn) {
  const struct {
    const char* name;
    const char* tail;    // nullptr: the listed line
    const char* part;    // answers another signature than the line's
    int32_t op;
    int32_t fuse;        // Options[0]
    int32_t lockByte;    // Options[1]
    int32_t choice;      // Options[128]: the lock choice
    uint8_t lockBits;    // once the operator went on
    uint8_t fuseBits;    // the configuration's bits the write sets
    uint8_t configuration;
    const char* said;
  } cases[] = {
      {"AT89LS53", nullptr, "AT89S8252", kOpProtect, 0, 0, 1, 0b011, 0x01, 0x00,
       "Не та микросхема: ожидается ID 1E 53, прочитано 1E 72"},
      {"AT89LS53", nullptr, "AT89S8252", kOpWriteConfig, 1, 0, 0, 0, 0x01, 0x01,
       "Не та микросхема: ожидается ID 1E 53, прочитано 1E 72"},
      {"AT89S8253", "AT89S8253 1 #1E 72 00 00", "AT89S8253", kOpProtect, 0xFE, 0xFC, 0, 0b011, 0x0F, 0x0E,
       "Не та микросхема: ожидается ID 1E 72, прочитано 1E 73"},
      {"AT89S8253", "AT89S8253 1 #1E 72 00 00", "AT89S8253", kOpWriteConfig, 0xF5, 0xFF, 0, 0, 0x0F, 0x05,
       "Не та микросхема: ожидается ID 1E 72, прочитано 1E 73"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " on the line of the " + c.name + ", op " + std::to_string(c.op));
    Mcs51Session session;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(c.tail != nullptr ? session.Select(c.name, c.tail) : session.SelectListed(c.name));
    Options[0] = c.fuse;
    Options[1] = c.lockByte;
    Options[128] = c.choice;
    const uint8_t configuration = chip->configuration;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(c.op), 1);
    const std::vector<std::string> log = session.ui.LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), c.said), log.end()) << testing::PrintToString(log);
    EXPECT_EQ(session.ui.questions.size(), 1u);
    EXPECT_EQ(chip->lockBits, 0) << "nothing protected";
    EXPECT_EQ(chip->configuration, configuration) << "nothing configured";
    EXPECT_TRUE(session.PowerIsOff());

    session.ui.answers = {true};
    EXPECT_EQ(session.Run(c.op), 0) << testing::PrintToString(session.ui.LogTexts());
    EXPECT_EQ(chip->lockBits, c.lockBits);
    EXPECT_EQ(chip->configuration & c.fuseBits, c.configuration);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The Go list: erase, blank check, write, fuse byte, verify, lock byte; the
// grid's defaults program fuse 0xFE and lock 0xFC.
TEST(At89Modules, AnAT89S8253GoRunWritesTheFuseBeforeVerifyAndLocksLast) {
  Mcs51Session session;
  auto chip = session.Insert("AT89S8253");
  chip->code[0x100] = 0x00;
  ASSERT_TRUE(session.SelectListed("AT89S8253"));
  EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 25, 24, 26}));
  EXPECT_EQ(Options[0] & 0xFF, 0xFE);
  EXPECT_EQ(Options[1] & 0xFF, 0xFC);
  const std::vector<uint8_t> data = TestPattern(0x3800, 11);
  Load(data);
  RunGoList();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(ChipImage(*chip, data.size()), data);
  EXPECT_EQ(chip->configuration, 0xFE);
  EXPECT_EQ(chip->LockByte(), 0xFC);
  EXPECT_TRUE(session.PowerIsOff());
  Options[0] = 0;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0xFE);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Fuse = fe"});
}

// A weak supply stops every operation before the high voltage: nothing left
// on, ErrorFlag 1, the chip untouched.
TEST(At89Modules, AWeakSupplyStopsEveryOperation) {
  const struct {
    const char* name;
    const char* part;
  } chips[] = {{"AT89S52", "AT89S52"}, {"AT89C51", "AT89C51"}, {"AT89S8253", "AT89S8253"},
               {"AT89/87_8K", "AT89S52"}, {"AT87_8K(OTP)", "AT87F52"}};
  for (const auto& c : chips) {
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig}) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(op));
      Mcs51Session session;
      auto chip = session.Insert(c.part);
      ASSERT_TRUE(session.SelectListed(c.name));
      Load(std::vector<uint8_t>(0x3800, 0));
      Options[0] = 0;
      Options[1] = 0;
      session.sim.weakSupply = true;
      session.sim.ClearRecord();
      session.ui.log.clear();
      const bool served = session.Run(op) == 1 && session.ui.LogTexts() == std::vector<std::string>{"Питание слабое!"};
      const bool unserved = session.ui.LogTexts() == std::vector<std::string>{"Операция не поддерживается!"};
      EXPECT_TRUE(served || unserved);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_TRUE(session.sim.TraceWith("param 0x14 = 0x1F").empty()) << "no VPP";
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(AuxIsOff(session));
      EXPECT_EQ(chip->code, std::vector<uint8_t>(chip->code.size(), 0xFF));
      EXPECT_EQ(chip->lockBits, 0);
    }
  }
}

}  // namespace
