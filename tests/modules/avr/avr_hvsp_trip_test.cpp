// The 8-pin AVRs by high-voltage serial programming (AT90S2323HI, ATTINY1,
// ATTINY25) against the AVR model's high-voltage serial front end: the frames
// on the wire, round trips on configuration files (firmware 4) and pin maps
// (firmware 5 and 6), fuses, lock, calibration, a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/avr/avr_session.h"
#include "sim/chips/avr_hvsp.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

// --- The wire ----------------------------------------------------------------------

// ATTINY1 sends the row's 0x19 waits in every frame only below firmware 5; the
// ATtiny15 row carries two.
TEST(HvspWire, FrameWaitsOnlyBelowFirmware5) {
  for (const char* firmware : {"4.00", "5.00"}) {
    SCOPED_TRACE(firmware);
    AvrSession session(2009, firmware);
    session.sim.InsertChip(std::make_shared<AvrHvsp>(*FindAvrPart("ATtiny15")), 11);
    ASSERT_TRUE(session.Select("ATtiny15-HV", ListedTail("ATtiny15-HV", "device2009.lst")));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.LastLog(), "ID: 1e,90,06");
    const size_t waits = session.sim.TraceWith("wait 0x19").size();
    // Three signature reads of four frames each.
    EXPECT_EQ(waits, firmware[0] < '5' ? 3u * 4u * 2u : 0u);
  }
}

// --- Round trips -------------------------------------------------------------------

struct Trip {
  const char* name;
  const char* list;
  int32_t model;
  const char* firmware;
  const char* part;
  int row;  // socket pin of the chip's pin 1
  int32_t lockWord;
  uint8_t lockValue;  // LB1 and LB2 programmed
  uint8_t fuseBit;    // a bit of fuse byte 0 the line's grid set names
};

void PrintTo(const Trip& t, std::ostream* os) { *os << t.name << " on " << t.model << " " << t.firmware; }

class HvspRoundTrip : public testing::TestWithParam<Trip> {
 protected:
  void Place() {
    const Trip& t = GetParam();
    session = std::make_unique<AvrSession>(t.model, t.firmware);
    chip = std::make_shared<AvrHvsp>(*FindAvrPart(t.part));
    session->sim.InsertChip(chip, t.row);
    ASSERT_TRUE(session->Select(t.name, ListedTail(t.name, t.list)));
    ASSERT_EQ(session->ui.messages, Texts{});
    flash = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    eeprom = uint32_t(ChipInfo[dataSize]);
  }
  std::unique_ptr<AvrSession> session;
  std::shared_ptr<AvrHvsp> chip;
  uint32_t flash = 0;
  uint32_t eeprom = 0;
};

// Erase, blank check, write, verify, read back into a cleared buffer; the
// EEPROM written and read back where the chip has one; blank check of the
// written chip fails at its first written address; a stuck bit found by the
// write's read-back and by verify at its address with the chip's byte.
TEST_P(HvspRoundTrip, FlashAndEeprom) {
  Place();
  ASSERT_EQ(flash, chip->core.flash.size());
  ASSERT_EQ(eeprom, chip->core.eeprom.size());
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  const std::vector<uint8_t> data = TestPattern(flash, 3);
  const std::vector<uint8_t> bytes = TestPattern(eeprom, 9);
  std::copy(data.begin(), data.end(), CodeBuffer);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + flash);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session->Run(kOpErase), 0) << session->LastLog();
  EXPECT_EQ(session->Run(kOpBlankCheck), 0) << session->LastLog();
  EXPECT_EQ(session->Run(kOpWrite), 0) << session->LastLog();
  EXPECT_EQ(chip->core.flash, data);
  EXPECT_EQ(session->Run(kOpVerify), 0) << session->LastLog();
  EXPECT_EQ(session->Run(kOpBlankCheck), 1);
  const auto firstWritten = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(ErrorAddress, firstWritten - data.begin());
  EXPECT_EQ(ErrorValue, *firstWritten);
  std::memset(CodeBuffer, 0, flash + eeprom + 1);
  EXPECT_EQ(session->Run(kOpRead), 0) << session->LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[flash], 0);  // nothing past the chip's flash
  if (eeprom != 0) {
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + flash);
    EXPECT_EQ(session->Run(kOpWriteData), 0) << session->LastLog();
    EXPECT_EQ(chip->core.eeprom, bytes);
    std::memset(CodeBuffer + flash, 0, eeprom + 1);
    EXPECT_EQ(session->Run(kOpReadData), 0) << session->LastLog();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + flash));
    EXPECT_EQ(CodeBuffer[flash + eeprom], 0);
  }

  std::copy(data.begin(), data.end(), CodeBuffer);
  uint32_t bad = flash - 21;
  while ((data[bad] & 0x10) != 0) --bad;
  chip->core.flashFaults.stuck.push_back({bad, 0x10, 0x10});
  EXPECT_EQ(session->Run(kOpErase), 0) << session->LastLog();
  EXPECT_EQ(session->Run(kOpWrite), 1);
  EXPECT_EQ(session->LastLog(), "Ошибка записи!");
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x10);
  EXPECT_EQ(session->Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x10);
  EXPECT_TRUE(session->PowerIsOff());
  EXPECT_EQ(session->sim.errors, Texts{});
}

// A fuse bit the grid set names written and read back; the lock bits from the
// module's Options word reach the chip and erase opens it again. A fuse write
// the chip ignores (lock mode 2) is found by its read-back: the fuse byte's
// index and the byte the fuse read gives, power off.
TEST_P(HvspRoundTrip, FusesAndLock) {
  Place();
  const Trip& t = GetParam();
  const uint8_t before = chip->core.fuses[0];
  Options[0] = before ^ t.fuseBit;
  Options[1] = chip->core.fuses[1];
  Options[2] = chip->core.fuses[2];
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses[0] & t.fuseBit, (before ^ t.fuseBit) & t.fuseBit);
  Options[0] = Options[1] = Options[2] = 0;
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(Options[0] & t.fuseBit, (before ^ t.fuseBit) & t.fuseBit);

  Options[t.lockWord] = t.lockValue;
  EXPECT_EQ(session->Run(kOpProtect), 0) << session->LastLog();
  EXPECT_NE(chip->core.lock, 0xFF);
  EXPECT_EQ(session->Run(kOpErase), 0) << session->LastLog();
  EXPECT_EQ(chip->core.lock, 0xFF);

  chip->core.lock = 0xFE;  // LB1 programmed: fuses can no longer be written
  Options[0] ^= t.fuseBit;
  EXPECT_EQ(session->Run(kOpWriteConfig), 1);
  EXPECT_EQ(session->LastLog(), "Ошибка записи!");
  EXPECT_TRUE(session->PowerIsOff());
  EXPECT_EQ(chip->core.fuses[0] & t.fuseBit, (before ^ t.fuseBit) & t.fuseBit);
  EXPECT_EQ(ErrorAddress, 0);
  const int32_t refused = ErrorValue;
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(refused, Options[0]);
  EXPECT_EQ(session->sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Chips, HvspRoundTrip,
    testing::Values(Trip{"AT90S2323-HV", "device2009.lst", 2009, "4.00", "AT90S2323", 11, 1, 0xF9, 0x01},
                    Trip{"AT90S2323-HV", "device77c.lst", 3100, "6.00", "AT90S2323", 17, 1, 0xF9, 0x01},
                    Trip{"AT90S2343-HV", "device3000.lst", 3000, "5.00", "AT90S2343", 11, 1, 0xF9, 0x01},
                    Trip{"ATtiny11-HV", "device2009.lst", 2009, "4.00", "ATtiny11", 11, 3, 0xF9, 0x10},
                    Trip{"ATtiny12-HV", "device77c.lst", 3100, "4.00", "ATtiny12", 17, 3, 0xF9, 0x02},
                    Trip{"ATtiny15-HV", "device2009.lst", 2009, "4.00", "ATtiny15", 11, 3, 0xF9, 0x02},
                    Trip{"ATtiny15-HV", "device77c.lst", 3100, "6.00", "ATtiny15", 17, 3, 0xF9, 0x02},
                    Trip{"ATtiny13-HV", "device77c.lst", 3100, "5.00", "ATtiny13", 17, 3, 0xFC, 0x02},
                    Trip{"ATtiny25-HV", "device2009.lst", 2009, "4.00", "ATtiny25", 11, 3, 0xFC, 0x02},
                    Trip{"ATtiny25-HV", "device77c.lst", 3100, "6.00", "ATtiny25", 17, 3, 0xFC, 0x02}),
    [](const testing::TestParamInfo<Trip>& info) {
      return std::string(info.param.part) + "_" + std::to_string(info.param.model) + "_fw" + info.param.firmware[0];
    });

// The calibration byte copied to the word grid's address, or only logged where
// no address is given (cfg=0 has no word rows: Options [64] stays 0).
TEST(HvspCalibration, CopiedToTheGridAddressOrLogged) {
  AvrSession session(3100, "6.00");
  auto chip = std::make_shared<AvrHvsp>(*FindAvrPart("ATtiny25"));
  session.sim.InsertChip(chip, 17);
  ASSERT_TRUE(session.Select("ATtiny25-HV", ListedTail("ATtiny25-HV", "device77c.lst")));
  const uint8_t value = chip->core.calibration.at(0);
  char line[96];
  CodeBuffer[0x123] = uint8_t(~value);
  Options[64] = 0x123;
  EXPECT_EQ(session.Run(kOpReadCalibration), 0) << session.LastLog();
  EXPECT_EQ(CodeBuffer[0x123], value);
  std::snprintf(line, sizeof line, "Калибровочн.0x%02X записано  в буфер    на:%04X", value, 0x123);
  EXPECT_EQ(session.LastLog(), line);

  ASSERT_TRUE(session.Select("ATtiny25-HV", "ATTINY25 1 cfg=0"));
  EXPECT_EQ(Options[64], 0);
  CodeBuffer[0] = 0x5A;
  EXPECT_EQ(session.Run(kOpReadCalibration), 0) << session.LastLog();
  EXPECT_EQ(CodeBuffer[0], 0x5A);
  std::snprintf(line, sizeof line, "Калибровочный: 0x%02X", value);
  EXPECT_EQ(session.LastLog(), line);
  EXPECT_EQ(session.sim.errors, Texts{});
}

// A weak supply is found right after entry in every operation: ErrorFlag 1,
// nothing left on, the chip untouched.
TEST(HvspSupply, AWeakSupplyEndsEveryOperationUnpowered) {
  AvrSession session(2009, "4.00");
  auto chip = std::make_shared<AvrHvsp>(*FindAvrPart("ATtiny12"));
  session.sim.InsertChip(chip, 11);
  ASSERT_TRUE(session.Select("ATtiny12-HV", ListedTail("ATtiny12-HV", "device2009.lst")));
  const std::vector<uint8_t> flash = chip->core.flash;
  session.sim.weakSupply = true;
  Options[0] = 0;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead,
                     kOpReadId, kOpReadConfig, kOpReadCalibration, kOpReadData, kOpWriteData}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->core.flash, flash);
  EXPECT_EQ(chip->core.lock, 0xFF);
}

// The signature as the chip gives it.
TEST(HvspIdentification, SignatureLogged) {
  AvrSession session(3100, "5.00");
  auto chip = std::make_shared<AvrHvsp>(*FindAvrPart("ATtiny13"));
  session.sim.InsertChip(chip, 17);
  ASSERT_TRUE(session.Select("ATtiny13-HV", ListedTail("ATtiny13-HV", "device77c.lst")));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.LastLog(), "ID: 1e,90,07");
  EXPECT_EQ(session.sim.errors, Texts{});
}

// The AT90S2323's fuse read gives LB1, LB2, SPIEN and FSTRT in the bit places of
// the grid set: logged and stored as read (a fresh chip: SPIEN and FSTRT
// programmed).
TEST(HvspFuses, At90sFuseByteLoggedAndStoredAsRead) {
  AvrSession session(2009, "4.00");
  auto chip = std::make_shared<AvrHvsp>(*FindAvrPart("AT90S2323"));
  session.sim.InsertChip(chip, 11);
  ASSERT_TRUE(session.Select("AT90S2323-HV", ListedTail("AT90S2323-HV", "device2009.lst")));
  EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
  EXPECT_EQ(session.LastLog(), "Fuse=de");
  EXPECT_EQ(Options[0], 0xDE);
  EXPECT_EQ(session.sim.errors, Texts{});
}

}  // namespace
