// A chip whose lock bits LB1 and LB2 hide its flash and EEPROM, through every
// AVR module that can read its lock: read, blank check, verify and the EEPROM
// read fail with the protection's message and leave the buffer as it was; a
// chip with LB1 alone (no more writing, reading still allowed) reads as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/avr/avr_hv_places.h"
#include "modules/avr/avr_session.h"
#include "sim/chips/avr_hvsp.h"

namespace {

constexpr const char* kLocked = "ИМС защищена!";
constexpr uint8_t kLb1AndLb2 = 0xFC;
constexpr uint8_t kLb1Only = 0xFE;

enum class Seat {
  kSerialSocket,  // the serial model in the socket (StandardSocketRow)
  kSerialCable,   // on a board at the in-circuit cable, clocked by the board
  kSerialRow9,    // the ATtiny26 of the byte engine, pin 1 in socket row 9
  kParallel,      // a parallel model in the socket (the classic part where there is one)
  kHvspRow11,     // an 8-pin high-voltage serial part, pin 1 in socket pin 11
};

struct Case {
  const char* name;  // shown name in the list
  const char* list;
  const char* part;
  Seat seat;
  int32_t model;
  const char* firmware;
  const char* len = nullptr;  // a smaller len= to keep the read short; nullptr: the line's
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " (" << c.list << ")"; }

AvrCore& Insert(AvrSession& session, const Case& c) {
  switch (c.seat) {
    case Seat::kSerialSocket:
      return session.Insert(c.part, AvrPlace::kSocket)->core;
    case Seat::kSerialCable: {
      auto chip = session.Insert(c.part, AvrPlace::kCable);
      chip->externalClockHz = 8'000'000;
      return chip->core;
    }
    case Seat::kSerialRow9: {
      auto chip = std::make_shared<AvrSerial>(*FindAvrPart(c.part));
      session.sim.InsertChip(chip, 9);
      return chip->core;
    }
    case Seat::kParallel: {
      const AvrPart* classic = FindAvrClassicPart(c.part);
      auto chip = std::make_shared<AvrParallel>(classic != nullptr ? *classic : *FindAvrPart(c.part));
      session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
      return chip->core;
    }
    case Seat::kHvspRow11: {
      auto chip = std::make_shared<AvrHvsp>(*FindAvrPart(c.part));
      session.sim.InsertChip(chip, 11);
      return chip->core;
    }
  }
  std::abort();
}

class AvrLockedRead : public testing::TestWithParam<Case> {};

TEST_P(AvrLockedRead, APassOverHiddenMemoryFailsWithTheProtection) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  AvrCore& core = Insert(session, c);
  ASSERT_TRUE(session.Select(c.name, TailWithLength(c.name, c.list, c.len)));
  ASSERT_TRUE(session.ui.messages.empty());
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const bool eeprom = ChipInfo[dataSize] > 0;
  std::fill(core.flash.begin(), core.flash.end(), 0x00);
  core.lock = kLb1AndLb2;

  std::vector<int32_t> ops = {kOpRead, kOpBlankCheck, kOpVerify};
  if (eeprom) ops.push_back(kOpReadData);
  for (int32_t op : ops) {
    SCOPED_TRACE(op);
    std::memset(CodeBuffer, 0x5A, size + 64);
    session.ui.log.clear();
    ErrorFlag = 0;
    EXPECT_EQ(session.Run(op), 1);
    const std::vector<std::string> log = session.ui.LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), kLocked), log.end()) << testing::PrintToString(log);
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size + 64, [](uint8_t b) { return b == 0x5A; }))
        << "nothing read into the buffer";
    EXPECT_TRUE(session.PowerIsOff());
  }

  // LB1 alone stops writing, not reading.
  core.lock = kLb1Only;
  std::memset(CodeBuffer, 0x5A, size);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0x00; }));
}

INSTANTIATE_TEST_SUITE_P(
    Modules, AvrLockedRead,
    testing::Values(
        // Serial programming: the lock read of the mega set, the AT90S4433's own.
        Case{"ATmega168", "device3000.lst", "ATmega168", Seat::kSerialSocket, 3000, "6.00", "4096"},
        Case{"ATmega8(ISP2)", "device3000.lst", "ATmega8", Seat::kSerialSocket, 3000, "6.00", "2048"},
        Case{"ATmega163", "device3000.lst", "ATmega163", Seat::kSerialSocket, 3000, "6.00", "2048"},
        Case{"AT90S4433", "device3100isp.lst", "AT90S4433", Seat::kSerialCable, 3000, "6.00"},
        Case{"ATtiny26", "device3000.lst", "ATtiny26", Seat::kSerialRow9, 3000, "6.00"},
        // High-voltage parallel: each frame's lock read.
        Case{"ATmega168-HV", "device3000.lst", "ATmega168", Seat::kParallel, 3000, "4.00", "4096"},
        Case{"ATmega16-HVX", "device77c.lst", "ATmega16", Seat::kParallel, 3100, "4.00", "2048"},
        Case{"ATtiny2313-HV", "device77c.lst", "ATtiny2313", Seat::kParallel, 3100, "4.00"},
        Case{"ATtiny26-HV", "device77c.lst", "ATtiny26", Seat::kParallel, 3100, "6.00"},
        Case{"AT90S8515-HV", "device3000.lst", "AT90S8515", Seat::kParallel, 3000, "4.00"},
        Case{"ATmega8-HV90S", "device3000.lst", "ATmega8", Seat::kParallel, 3000, "6.00"},
        Case{"AT90S8515-HVN", "device3000.lst", "AT90S8515", Seat::kParallel, 3000, "4.00"},
        Case{"AT90S8535-HVP", "device3000.lst", "AT90S8535", Seat::kParallel, 3000, "4.00"},
        // High-voltage serial: the lock read, and the AT90S2343's in the fuse read.
        Case{"ATtiny25-HV", "device2009.lst", "ATtiny25", Seat::kHvspRow11, 2009, "4.00"},
        Case{"AT90S2343-HV", "device3000.lst", "AT90S2343", Seat::kHvspRow11, 3000, "5.00"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name;
      for (char ch : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name + "_" + std::to_string(info.index);
    });

// A chip the default Go locks (LB1 and LB2 programmed) reads as locked, not as
// the answers of a chip that hides its memory.
TEST(AvrLockedRead, TheDefaultLockOfTheAtmega168IsReportedOnReadBack) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATmega168", AvrPlace::kSocket);
  // A smaller len= keeps the write short.
  ASSERT_TRUE(session.Select("ATmega168", TailWithLength("ATmega168", "device3000.lst", "4096")));
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const std::vector<uint8_t> data = TestPattern(size, 11);
  std::copy(data.begin(), data.end(), CodeBuffer);
  ASSERT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  ASSERT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  ASSERT_EQ(session.Run(kOpProtect), 0) << session.LastLog();  // the grid's lock word as shown
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_EQ(session.LastLog(), kLocked);
  EXPECT_EQ(session.Run(kOpVerify), 1);
}

}  // namespace
