// The older AVR high-voltage parallel modules (ATMEGAX, ATMEGA163, ATMEGA162,
// ATMEGA161) against the AVR model's parallel front end in the socket, turned
// round on older programmers, and in the 44-pin, LQFP32 and TQFP64 adapters,
// chosen by their lines in the built device lists, on configuration files
// (firmware 4) and pin maps (firmware 6).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

using Place = HvPlace;

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  Place place;
  int32_t model;
  const char* firmware;
  const char* list;
  const char* len;  // a smaller len= to keep the test short; nullptr: the line's
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " on " << c.model << " " << c.firmware; }

std::shared_ptr<AvrParallel> Insert(AvrSession& session, const char* part, Place place) {
  return InsertParallel(session, part, place);
}

class OlderHvRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify and read back into a cleared buffer; blank
// check of the written chip fails at its first written address; a stuck bit
// found by verify at its address with the chip's byte; the EEPROM written and
// read back.
TEST_P(OlderHvRoundTrip, ProgramsFlashAndEeprom) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part, c.place);
  const std::string tail = TailWithLength(c.name, c.list, c.len);
  ASSERT_FALSE(tail.empty());
  ASSERT_TRUE(session.Select(c.name, tail));
  ASSERT_EQ(session.ui.messages, Texts{});
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
  const std::vector<uint8_t> data = ExpectFlashRoundTrip(session, *chip, size);

  const uint32_t bad = StuckCandidate(data, size - 37, 64);
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  // The write's own read-back finds the bit at its address; verify again.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_TRUE(session.PowerIsOff());
  chip->core.flashFaults.stuck.clear();

  const std::vector<uint8_t> bytes = TestPattern(eeprom, 7);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + size);
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
  std::memset(CodeBuffer + size, 0, eeprom);
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + size));

  // Lock mode 3 after op 26 (its word differs by module), opened by erase.
  Options[2] = Options[3] = 0xFC;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x03);
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Chips, OlderHvRoundTrip,
    testing::Values(Case{"ATmega8-HVX", "ATmega8", Place::kDip, 3100, "6.00", "device77c.lst", "2048"},
                    Case{"ATmega8-HVX*Q32", "ATmega8", Place::kLqfp32, 3100, "4.00", "device77c.lst", "2048"},
                    Case{"ATmega16-HVX", "ATmega16", Place::kDip, 3100, "4.00", "device77c.lst", "2048"},
                    Case{"ATmega16-HVX", "ATmega16", Place::kTurnedDip40, 2009, "6.00", "device2009.lst", "2048"},
                    Case{"ATmega128-HVX*TQFP", "ATmega128", Place::kTqfp64, 3100, "6.00", "device77c.lst", "4096"},
                    Case{"ATmega64-HVX*TQFP", "ATmega64", Place::kTurnedTqfp64, 2009, "4.00", "device2009.lst", "4096"},
                    Case{"ATmega8515-HVX", "ATmega8515", Place::kDip, 3000, "4.00", "device3000.lst", "2048"},
                    Case{"ATmega163-HV", "ATmega163", Place::kDip, 3100, "6.00", "device77c.lst", nullptr},
                    Case{"ATmega163-HV", "ATmega163", Place::kTurnedDip40, 2009, "4.00", "device2009.lst", nullptr},
                    Case{"ATmega162-HV", "ATmega162", Place::kDip, 3000, "6.00", "device3000.lst", nullptr},
                    Case{"ATmega162-HV*P44", "ATmega162", Place::kPlcc44, 3100, "4.00", "device77c.lst", nullptr},
                    Case{"ATmega161-HV", "ATmega161", Place::kDip, 3000, "4.00", "device3000.lst", nullptr}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.part) + "_" + std::to_string(info.index);
      return name;
    });

// Powers of VPP routed to a pin: one per power cycle.
size_t PowerCycles(const AvrSession& session) {
  size_t n = 0;
  for (const std::string& line : session.sim.TraceWith("param 0x14 = "))
    if (line != "param 0x14 = 0x00") ++n;
  return n;
}

class OlderHv : public testing::Test {
 protected:
  void Place(const char* name, const char* part, int32_t model = 3000, ::Place where = ::Place::kDip) {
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

// ATMEGAX: erase leaves the fuses as they were; op 25 writes both bytes from
// Options [0] and [1], op 29 reads them back with the lock.
TEST_F(OlderHv, AtmegaXErasesLeavingTheFusesAndWritesBothBytes) {
  Place("ATmega16-HVX", "ATmega16", 3100);
  chip->core.fuses[0] = 0xE1;
  chip->core.fuses[1] = 0x99;
  EXPECT_EQ(session->Run(kOpErase), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses[0], 0xE1);
  EXPECT_EQ(chip->core.fuses[1], 0x99);
  Options[0] = 0xE4;
  Options[1] = 0xD9;
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses[0], 0xE4);
  EXPECT_EQ(chip->core.fuses[1], 0xD9);
  Options[0] = Options[1] = 0;
  session->ui.log.clear();
  EXPECT_EQ(session->Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0xE4);
  EXPECT_EQ(Options[1], 0xD9);
  EXPECT_TRUE(Logged(*session, "Fuse low=e4,  Fuse Hi=d9,  Lock=ff"))
      << testing::PrintToString(session->ui.LogTexts());
  EXPECT_EQ(session->Run(kOpReadId), 0);
  EXPECT_TRUE(Logged(*session, "ID: 1e,94,03"));
}

// An ATmega16 erased by the high-voltage path is still reachable by serial
// programming: the same chip, moved to the serial socket placement, answers
// its signature. Fuses set to 0xFF (SPIEN off, an external clock) would not.
TEST_F(OlderHv, AnAtmegaXErasedChipStillAnswersSerialProgramming) {
  Place("ATmega16-HVX", "ATmega16", 3100);
  chip->core.flash[0] = 0x00;
  chip->core.lock = 0xFC;
  EXPECT_EQ(session->Run(kOpErase), 0) << session->LastLog();
  ASSERT_EQ(chip->core.flash[0], 0xFF);
  const auto fuses = chip->core.fuses;
  const uint8_t lock = chip->core.lock;
  session.reset();  // one simulated programmer at a time
  for (const bool fusesCleared : {false, true}) {
    SCOPED_TRACE(fusesCleared);
    AvrSession isp(3000, "6.00");
    auto serial = isp.Insert("ATmega16", AvrPlace::kSocket);
    serial->core.fuses = fusesCleared ? std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF} : fuses;
    serial->core.lock = lock;
    ASSERT_TRUE(isp.Select("ATmega16", AvrSession::TailOf("ATmega16", AvrPlace::kSocket)));
    isp.ui.log.clear();
    EXPECT_EQ(isp.Run(kOpReadId), fusesCleared ? 1 : 0);
    EXPECT_EQ(Logged(isp, "MFA=1e,94,03,"), !fusesCleared) << testing::PrintToString(isp.ui.LogTexts());
  }
}

// ATMEGA162: read configuration packs low, high, extended and lock into
// Options [0]; writing it back writes exactly the three fuse bytes, each in its
// own power cycle, and never the lock byte.
TEST_F(OlderHv, Atmega162WritesBackTheThreeFusesAndNeverTheLock) {
  Place("ATmega162-HV", "ATmega162");
  chip->core.fuses = {0x62, 0x99, 0xF9};
  chip->core.lock = 0xC3;  // boot lock bits only: fuses stay writable
  session->ui.log.clear();
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(uint32_t(Options[0]), 0xC3F99962u);
  EXPECT_TRUE(Logged(*session, "Fuse low=62,Fuse Hi=99,Lock=c3,Ext Fuse=f9"))
      << testing::PrintToString(session->ui.LogTexts());
  chip->core.fuses = {0xFF, 0xFF, 0xFF};
  chip->core.lock = 0xFF;
  session->sim.ClearRecord();
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses[0], 0x62);
  EXPECT_EQ(chip->core.fuses[1], 0x99);
  EXPECT_EQ(chip->core.fuses[2], 0xF9);
  EXPECT_EQ(chip->core.lock, 0xFF);
  EXPECT_EQ(PowerCycles(*session), 3u);
}

// ATMEGA161 keeps its one fuse byte in Options [0] and the lock in [2].
TEST_F(OlderHv, Atmega161KeepsFuseAndLockInTheirWords) {
  Place("ATmega161-HV", "ATmega161");
  chip->core.fuses[0] = 0xDA;
  chip->core.lock = 0xF3;
  session->ui.log.clear();
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(Options[0], 0xDA);
  EXPECT_EQ(Options[2], 0xF3);
  EXPECT_TRUE(Logged(*session, "Fuse=da,Lock=f3")) << testing::PrintToString(session->ui.LogTexts());
  Options[0] = 0xD2;
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses[0] & 0x77, 0x52);
}

// ATMEGA163 writes fuse low and high in their own power cycles and reads the
// lock into Options [2].
TEST_F(OlderHv, Atmega163WritesEachFuseInItsOwnPowerCycle) {
  Place("ATmega163-HV", "ATmega163", 3100);
  Options[0] = 0xE2;
  Options[1] = 0xFA;
  session->sim.ClearRecord();
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(PowerCycles(*session), 2u);
  EXPECT_EQ(chip->core.fuses[0] & 0xEF, 0xE2);
  EXPECT_EQ(chip->core.fuses[1] & 0x07, 0x02);
  chip->core.lock = 0xFC;
  Options[0] = Options[1] = Options[2] = 0;
  EXPECT_EQ(session->Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0] & 0xEF, 0xE2);
  EXPECT_EQ(Options[2], 0xFC);
}

// Calibration: four bytes into the rows 1M to 8M (ATMEGAX), one byte
// (ATMEGA163); the default 0FFFFF copies nothing.
TEST_F(OlderHv, CalibrationBytesGoToTheirRows) {
  const struct {
    const char* name;
    const char* part;
    int32_t bytes;
  } cases[] = {{"ATmega8-HVX", "ATmega8", 4}, {"ATmega163-HV", "ATmega163", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.name, c.part, 3100);
    std::memset(CodeBuffer, 0x00, 0x4000);
    EXPECT_EQ(session->Run(kOpReadCalibration), 0);
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 0x4000, [](uint8_t b) { return b == 0; }));
    for (int32_t row = 0; row < c.bytes; ++row) Options[64 + row] = 0x100 + row;
    EXPECT_EQ(session->Run(kOpReadCalibration), 0);
    for (int32_t row = 0; row < c.bytes; ++row) EXPECT_EQ(CodeBuffer[0x100 + row], chip->core.calibration[size_t(row)]);
  }
  EXPECT_TRUE(Logged(*session, "Копир. калибровки  в  буфер :0x00100"))
      << testing::PrintToString(session->ui.LogTexts());
}

// A weak supply in every operation of every module: found right after entry,
// VPP and VCC off, ErrorFlag 1, the chip untouched.
TEST_F(OlderHv, AWeakSupplyEndsEveryOperationUnpowered) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {{"ATmega8-HVX", "ATmega8"},
               {"ATmega163-HV", "ATmega163"},
               {"ATmega162-HV", "ATmega162"},
               {"ATmega161-HV", "ATmega161"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.name, c.part, 3100);
    const std::vector<uint8_t> flash = chip->core.flash;
    Options[64] = 0x10;
    session->sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead,
                       kOpReadId, kOpReadConfig, kOpReadCalibration, kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(op);
      ErrorFlag = 0;
      EXPECT_EQ(session->Run(op), 1);
      EXPECT_TRUE(session->PowerIsOff());
    }
    EXPECT_EQ(chip->core.flash, flash);
    EXPECT_EQ(chip->core.lock, 0xFF);
  }
}

// Selections these modules cannot serve are refused with a message before
// anything is sent, and every later operation fails with it, driving nothing.
TEST(OlderHvSelection, RefusedSelectionsDriveNothing) {
  const struct {
    int32_t model;
    const char* tail;
    const char* message;
  } cases[] = {
      // The ATmega163's own module serves row 3.
      {3100, "ATMEGA162 3 cfg=0", "Эта ИМС не поддерживается: вариант 3!"},
      {3100, "ATMEGA161 3 cfg=0", "Эта ИМС не поддерживается: вариант 3!"},
      // The newer socket's wirings below model 3100 put 12 V on a wrong pin.
      {2009, "ATMEGAX 1 cfg=0 pkg=32", "Программатор не поддерживает данный корпус"},
      {3000, "ATMEGAX 7 cfg=2 pkg=50", "Программатор не поддерживает данный корпус"},
      // A wiring that is not the row's own.
      {3100, "ATMEGAX 2 cfg=1 pkg=28", "Эта ИМС не поддерживается: pkg=28 (корпус)!"},
      {3100, "ATMEGAX 1 cfg=0 pkg=7", "Эта ИМС не поддерживается: pkg=7 (корпус)!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    AvrSession session(c.model, "6.00");
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, Texts{c.message});
    for (int32_t op : {kOpErase, kOpWrite, kOpReadId}) {
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.sim.writes.empty());
      EXPECT_EQ(session.ui.LogTexts(), Texts{c.message});
    }
  }
}

// ATMEGAX: a line without vcc= runs at 5 V; pkg=32 grounds socket pin 13.
TEST(OlderHvSelection, AtmegaXDefaultsTo5VoltsAndGroundsTheLqfpAtPin13) {
  AvrSession session(3100, "6.00");
  auto chip = Insert(session, "ATmega8", Place::kLqfp32);
  ASSERT_TRUE(session.Select("X", "ATMEGAX 1 len=8192 fps=64 ee=512 eps=4 cfg=0 pkg=32"));
  EXPECT_EQ(ChipInfo[gndPin], 13);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0) << session.LastLog();
  EXPECT_TRUE(Logged(session, "ID: 1e,93,07")) << testing::PrintToString(session.ui.LogTexts());
}

// The ATMEGA163 line's variant 3 takes the standard position (row 13) from
// model 3100 on and the turned one before; ATMEGA163's verify leaves 5 V on for
// the operations after it.
TEST(OlderHvSelection, Atmega163RowByModelAndVerifySupply) {
  for (int32_t model : {2009, 3100}) {
    SCOPED_TRACE(model);
    AvrSession session(model, "6.00");
    ASSERT_TRUE(session.Select("X", "ATMEGA163 3 cfg=0"));
    EXPECT_EQ(ChipIndex, model >= 3100 ? 13 : 3);
    EXPECT_EQ(ChipInfo[gndPin], model >= 3100 ? 11 : 31);
  }
}

// What the operator sees: the Go lists, the disabled tools and the grid sets.
TEST(OlderHvDescribe, DescribesEachModule) {
  const struct {
    const char* tail;
    std::vector<int32_t> go;
    size_t rows;
    size_t words;
  } cases[] = {
      {"ATMEGAX 6 cfg=2 pkg=40", {30, 21, 22, 23, 24, 32, 25, 26}, 22, 4},
      {"ATMEGA163 3 cfg=0", {30, 21, 22, 23, 24, 32, 25, 26}, 16, 1},
      {"ATMEGA162 2 cfg=0", {21, 22, 23, 24, 32, 25, 26}, 26, 0},
      {"ATMEGA161 1 cfg=0", {21, 22, 23, 24, 32, 25, 26}, 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    AvrSession session(3000, "6.00");
    ASSERT_TRUE(session.Select("X", c.tail));
    const ParsedDirectives& d = session.described;
    std::vector<int32_t> go;
    for (const auto& item : d.go) go.push_back(item.op);
    EXPECT_EQ(go, c.go);
    EXPECT_EQ(d.rows.size(), c.rows);
    EXPECT_EQ(d.words.size(), c.words);
    EXPECT_EQ(ChipInfo[lastCodeAddress], c.words == 4 ? 8191 : 16383);
  }
}

}  // namespace
