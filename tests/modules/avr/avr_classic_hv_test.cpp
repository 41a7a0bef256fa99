// The classic AVR high-voltage parallel modules (AT90S8515, AT90S8535,
// AT90S2333, ATTINY28) against the AVR model's parallel front end in the
// socket (turned round on older programmers) and the 44-pin adapter, chosen by
// their lines in the built device lists, on configuration files (firmware 4)
// and pin maps (firmware 6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "modules/avr/avr_hv_places.h"
#include "modules/avr/avr_session.h"
#include "sim/chips/avr_parallel.h"
#include "sim/config_avr_parallel.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

constexpr const char* kNoAnswer = "ИМС не отвечает!";

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  HvPlace place;
  int32_t model;
  const char* firmware;
  const char* list;
  const char* configuration;  // what the selection loads
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " on " << c.model << " " << c.firmware; }

std::shared_ptr<AvrParallel> Insert(AvrSession& session, const char* part, HvPlace place) {
  const AvrPart* classic = FindAvrClassicPart(part);
  auto chip = std::make_shared<AvrParallel>(classic != nullptr ? *classic : *FindAvrPart(part));
  switch (place) {
    case HvPlace::kTurnedDip40:
      session.sim.InsertChip(chip, StandardSocketRow(40), 0, true);
      break;
    case HvPlace::kPlcc44:
      session.sim.InsertChipAt(chip, AvrPlcc44Placement(*chip));
      break;
    default:
      session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
      break;
  }
  return chip;
}

class ClassicHvRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify and read back into a cleared buffer; blank
// check of the written chip fails at its first written address; a stuck bit
// found by the write's read-back and by verify at its address with the chip's
// byte; the EEPROM written and read back.
TEST_P(ClassicHvRoundTrip, ProgramsFlashAndEeprom) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part, c.place);
  const std::string tail = ListedTail(c.name, c.list);
  ASSERT_FALSE(tail.empty());
  ASSERT_TRUE(session.Select(c.name, tail));
  ASSERT_EQ(session.ui.messages, Texts{});
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
  ASSERT_EQ(size, chip->core.flash.size());
  ASSERT_EQ(eeprom, chip->core.eeprom.size());
  const std::vector<uint8_t> data = ExpectFlashRoundTrip(session, *chip, size);

  uint32_t bad = size - 37;
  while ((data[bad] & 0x04) != 0) --bad;
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_TRUE(session.PowerIsOff());
  chip->core.flashFaults.stuck.clear();

  if (eeprom != 0) {
    const std::vector<uint8_t> bytes = TestPattern(eeprom, 7);
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + size);
    EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
    std::memset(CodeBuffer + size, 0, eeprom);
    EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + size));
  } else {
    EXPECT_EQ(ChipInfo[dataStart], 0);
    for (int32_t op : {kOpReadData, kOpWriteData}) {
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.sim.writes.empty());
    }
  }
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Chips, ClassicHvRoundTrip,
    testing::Values(
        Case{"AT90S8515-HV", "AT90S8515", HvPlace::kDip, 3000, "4.00", "device3000.lst", "at90s8515dip40"},
        Case{"AT90S8515-HV*P44", "AT90S8515", HvPlace::kPlcc44, 3100, "6.00", "device77c.lst", "at90s8515plcc44"},
        Case{"AT90S4414-HV", "AT90S4414", HvPlace::kDip, 2009, "6.00", "device2009.lst", "at90s8515dip40"},
        Case{"AT90S8535-HV", "AT90S8535", HvPlace::kDip, 3100, "4.00", "device77c.lst", "at90s8535dip40std"},
        Case{"AT90S8535-HV", "AT90S8535", HvPlace::kTurnedDip40, 2009, "6.00", "device2009.lst", "at90s8535dip40"},
        Case{"AT90S8535-HV*P44", "AT90S8535", HvPlace::kPlcc44, 3000, "6.00", "device3000.lst", "at90s8535plcc44"},
        Case{"AT90S2333-HV", "AT90S2333", HvPlace::kDip, 3000, "4.00", "device3000.lst", "atmega8dip28"},
        Case{"AT90S4433-HV", "AT90S4433", HvPlace::kDip, 3100, "6.00", "device77c.lst", "atmega8dip28"},
        Case{"ATmega8-HV90S", "ATmega8", HvPlace::kDip, 3000, "6.00", "device3000.lst", "atmega8dip28"},
        Case{"ATtiny28L", "ATtiny28L", HvPlace::kDip, 3100, "4.00", "device77c.lst", "atmega8dip28"}),
    [](const testing::TestParamInfo<Case>& info) {
      return std::string(info.param.part) + "_" + std::to_string(info.index);
    });

class ClassicHv : public testing::Test {
 protected:
  void Place(const char* name, const char* part, int32_t model = 3100, HvPlace where = HvPlace::kDip) {
    chip.reset();
    session.reset();  // one simulated programmer at a time
    session = std::make_unique<AvrSession>(model, "6.00");
    chip = Insert(*session, part, where);
    ASSERT_TRUE(session->Select(name, ListedTail(name, model >= 3100 ? "device77c.lst" : "device3000.lst")));
    ASSERT_EQ(session->ui.messages, Texts{});
  }
  std::unique_ptr<AvrSession> session;
  std::shared_ptr<AvrParallel> chip;
};

// Each protection choice reaches LB1/LB2 (bit 0, bit 1 of the model's lock,
// 0 = programmed) and read configuration gives it back: in Options[128] where
// the module writes it back, else in bits 7 (LB1) and 6 (LB2) of Options[0].
TEST_F(ClassicHv, ProtectionChoicesReachTheLockBitsAndComeBack) {
  const struct {
    const char* name;
    const char* part;
    int32_t choices;
    bool choiceBack;
  } modules[] = {
      {"AT90S8515-HV", "AT90S8515", 2, true},
      {"AT90S8535-HV", "AT90S8535", 4, true},
      {"AT90S2333-HV", "AT90S2333", 4, false},
      {"ATtiny28V", "ATtiny28V", 4, false},
      {"ATmega8-HV90S", "ATmega8", 4, false},
  };
  for (const auto& m : modules) {
    for (int32_t choice = 0; choice < m.choices; ++choice) {
      SCOPED_TRACE(std::string(m.name) + " choice " + std::to_string(choice));
      Place(m.name, m.part);
      Options[128] = choice;
      EXPECT_EQ(session->Run(kOpProtect), 0) << session->LastLog();
      EXPECT_EQ(chip->core.lock & 0x01, (choice >> 1) & 1) << "LB1";
      EXPECT_EQ((chip->core.lock >> 1) & 0x01, choice & 1) << "LB2";
      Options[128] = -1;
      Options[0] = 0;
      EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
      if (m.choiceBack) {
        EXPECT_EQ(Options[128], choice);
      } else if (std::string(m.part) != "ATmega8") {
        EXPECT_EQ(Options[0] >> 6, choice);
        EXPECT_EQ(Options[128], -1);
      }
      EXPECT_EQ(session->Run(kOpErase), 0) << session->LastLog();
      EXPECT_EQ(chip->core.lock & 0x03, 0x03);
      EXPECT_EQ(session->sim.errors, Texts{});
    }
  }
}

// The fuse byte written from Options[0] (the bits the grid names: SPIEN bit 5,
// bit 0), and read with the lock bits: SPIEN and LB2 programmed read as 0x9F,
// protection choice 2.
TEST_F(ClassicHv, FuseByteIsWrittenAndReadWithTheLockBits) {
  for (const char* name : {"AT90S8515", "AT90S8535"}) {
    SCOPED_TRACE(name);
    Place((std::string(name) + "-HV").c_str(), name);
    Options[0] = 0xDE;
    EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
    EXPECT_EQ(chip->core.fuses[0] & 0x21, 0x00);
    Options[0] = 0xFF;
    EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
    EXPECT_EQ(chip->core.fuses[0] & 0x21, 0x21);
    chip->core.fuses[0] = 0xDF;
    chip->core.lock = 0xFD;
    Options[0] = Options[128] = 0;
    session->ui.log.clear();
    EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
    EXPECT_EQ(Options[0], 0x9F);
    EXPECT_EQ(Options[128], 2);
    EXPECT_TRUE(Logged(*session, "Fuse=9f")) << testing::PrintToString(session->ui.LogTexts());
  }
  // AT90S2333: CKSEL, BODEN, BODLEVEL, SPIEN in bits 0-5.
  Place("AT90S2333-HV", "AT90S2333");
  Options[0] = 0xC5;
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  Options[0] = 0;
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(Options[0], 0xC5);
  // ATmega8 through the AT90S2333 module: its two fuse bytes.
  Place("ATmega8-HV90S", "ATmega8");
  Options[0] = 0xE4;
  Options[1] = 0xC9;
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses[0], 0xE4);
  EXPECT_EQ(chip->core.fuses[1], 0xC9);
  Options[0] = Options[1] = 0;
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(Options[0], 0xE4);
  EXPECT_EQ(Options[1], 0xC9);
  EXPECT_EQ(session->sim.errors, Texts{});
}

// With no chip the oscillator does not answer XTAL1: the AT90S2333 module
// fails every operation at its entry, switches the supply off and leaves
// Options as they were.
TEST(ClassicHvAlone, AT90S2333WithoutAChipDoesNothing) {
  AvrSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("AT90S2333-HV", ListedTail("AT90S2333-HV")));
  Options[0] = 0x3C;
  Options[128] = 1;
  for (int32_t op : {kOpReadConfig, kOpRead, kOpWrite, kOpErase, kOpWriteConfig, kOpReadId}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.ui.LogTexts(), Texts{kNoAnswer});
    EXPECT_TRUE(session.sim.TraceWith("param 0x14 = ").empty() ||
                session.sim.TraceWith("param 0x14 = ") == Texts{"param 0x14 = 0x00"});
    EXPECT_EQ(Options[0], 0x3C);
    EXPECT_EQ(Options[128], 1);
  }
}

// ATtiny28: the calibration byte copied to the word-grid address; 0000 or an
// address past the flash only logs it.
TEST_F(ClassicHv, ATtiny28CopiesItsCalibrationByte) {
  Place("ATtiny28L", "ATtiny28L");
  std::memset(CodeBuffer, 0x11, 0x800);
  Options[64] = 0x123;
  EXPECT_EQ(session->Run(kOpReadCalibration), 0) << session->LastLog();
  EXPECT_EQ(CodeBuffer[0x123], 0x9A);
  EXPECT_EQ(session->LastLog(), "Калибровка  0x9A сохранена в буфере  на :0123");
  for (int32_t at : {0, 0x800}) {
    Options[64] = at;
    EXPECT_EQ(session->Run(kOpReadCalibration), 0);
    EXPECT_EQ(session->LastLog(), "Калибровочный: 0x9A");
  }
  EXPECT_EQ(CodeBuffer[0], 0x11);
  EXPECT_TRUE(session->PowerIsOff());
}

// A weak supply in every operation: found right after entry, VPP and VCC off,
// ErrorFlag 1, the chip untouched.
TEST_F(ClassicHv, AWeakSupplyEndsEveryOperationUnpowered) {
  const struct {
    const char* name;
    const char* part;
  } modules[] = {{"AT90S8515-HV", "AT90S8515"}, {"AT90S8535-HV", "AT90S8535"}, {"AT90S2333-HV", "AT90S2333"},
                 {"ATtiny28L", "ATtiny28L"}};
  for (const auto& m : modules) {
    SCOPED_TRACE(m.name);
    Place(m.name, m.part);
    std::memset(CodeBuffer, 0, 0x2000);
    session->sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig, kOpReadCalibration, kOpReadData, kOpWriteData}) {
      if (std::string(m.part) == "ATtiny28L" && (op == kOpReadData || op == kOpWriteData)) continue;
      if (std::string(m.part) != "ATtiny28L" && op == kOpReadCalibration) continue;
      SCOPED_TRACE(op);
      EXPECT_EQ(session->Run(op), 1);
      EXPECT_TRUE(session->PowerIsOff());
    }
    EXPECT_TRUE(std::all_of(chip->core.flash.begin(), chip->core.flash.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(chip->core.lock & 0x03, 0x03);
  }
}

// Selection: the AT90S8535's rows, wirings and contact masks by programmer and
// package; lines the modules cannot serve are refused and send nothing.
TEST(ClassicHvAlone, SelectionTakesTheRowAndWiringOfTheProgrammer) {
  constexpr uint64_t kAdapter44 =
      SocketPins(1, 9) | SocketPins(11, 20) | SocketPins(22, 31) | SocketPins(33, 42) | SocketPins(48, 48);
  const struct {
    const char* name;
    const char* line;
    int32_t model;
    int32_t row;
    const char* configuration;
    int32_t gnd;
    uint64_t contacts;
  } cases[] = {
      {"AT90S8535-HV", "AT90S8535 4 cfg=0", 3100, 14, "at90s8535dip40std", 11, SocketPins(1, 40)},
      {"AT90S8535-HV", "AT90S8535 4 cfg=0", 2009, 4, "at90s8535dip40", 31, SocketPins(1, 40)},
      {"AT90S8535-HV*P44", "AT90S8535 4 cfg=0", 3000, 4, "at90s8535plcc44", 10, 0},
      {"AT90S8515-HV*Q44", "AT90S8515 2 cfg=0", 3000, 2, "at90s8515plcc44", 20, kAdapter44},
      {"AT90S2333-HV", "AT90S2333 1 cfg=0", 3000, 1, "atmega8dip28", 14, SocketPins(7, 34)},
      {"ATmega8-HV90S", "AT90S2333 3 cfg=1", 3000, 3, "atmega8dip28", 14, 0},
      {"ATtiny28L", "ATTINY28 1 cfg=0", 3000, 1, "atmega8dip28", 14, SocketPins(7, 26) | SocketPins(28, 34)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.model));
    AvrSession session(c.model, "6.00");
    ASSERT_TRUE(session.Select(c.name, c.line));
    EXPECT_EQ(session.ui.messages, Texts{});
    EXPECT_EQ(ChipIndex, c.row);
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.contacts);
  }
  const struct {
    const char* line;
    int32_t model;
  } refused[] = {
      {"AT90S8535 1 cfg=0", 2009}, {"AT90S8535 2 cfg=0", 3100}, {"AT90S8535 5 cfg=0", 3100},
      {"AT90S8515 1 cfg=1", 3000}, {"AT90S2333 1 cfg=1", 3000}, {"AT90S2333 3 cfg=0", 3000},
      {"ATTINY28 2 cfg=0", 3000},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.line);
    AvrSession session(r.model, "6.00");
    ASSERT_TRUE(session.Select("X", r.line));
    ASSERT_EQ(session.ui.messages.size(), 1u);
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// What the operator sees: the ATtiny28 has no data area, its Go list starts
// with the calibration and its word grid holds the calibration address.
TEST(ClassicHvAlone, DescribesTheChipOfTheLine) {
  AvrSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("ATtiny28L", ListedTail("ATtiny28L")));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x7FF);
  EXPECT_EQ(ChipInfo[dataSize], 0);
  const ParsedDirectives& d = session.described;
  std::vector<int32_t> go;
  for (const auto& item : d.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{30, 21, 22, 23, 24, 25, 26}));
  EXPECT_EQ(d.disTool, "31,");
  ASSERT_EQ(d.words.size(), 1u);
  EXPECT_EQ(d.words[0].name, "Адрес калибр.:");
  ASSERT_EQ(d.rows.size(), 5u);
  EXPECT_EQ(d.rows[4].name, "INTCAP");

  ASSERT_TRUE(session.Select("AT90S8515-HV", ListedTail("AT90S8515-HV")));
  EXPECT_EQ(ChipInfo[dataStart], 0x2000);
  EXPECT_EQ(ChipInfo[dataSize], 0x200);
  ASSERT_EQ(session.described.boxes.size(), 1u);
  EXPECT_EQ(session.described.boxes[0].items, (Texts{"Защита", "От записи"}));
  ASSERT_EQ(session.described.rows.size(), 2u);
}

}  // namespace
