// C8051C2 against the C8051F model behind the C2 configurations, through the
// shipped device lines: round trips in every socket package and on the cable,
// on configuration files and on pin maps; the sampled compares; the lock and
// what it leaves in the part; a target that is absent, refuses, or never gets
// ready; the frames on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/chips/c8051f_c2.h"
#include "sim/config_c2.h"

namespace {

constexpr const char* kSocketList = "device77c.lst";  // models 3100 and up
constexpr const char* kCableList = "device3100isp.lst";
constexpr const char* kCable = "C8051c2isp";
// The log holds the Russian half of each text.
constexpr const char* kNotFound = "Не найдено устр-во!";

// C8051C2 driven as the shell drives it, the part in its socket package or on
// a board at the C2 cable.
class C2Session : public Mcs51Session {
 public:
  explicit C2Session(const std::string& firmware = "4.00") : Mcs51Session(firmware, 3100) {}

  std::shared_ptr<C8051fC2> Put(const std::string& part, const std::string& configuration) {
    auto chip = std::make_shared<C8051fC2>(*FindC8051fPart(part));
    PlaceC8051f(sim, chip, configuration);
    return chip;
  }
  bool Choose(const std::string& name, bool cable) {
    return Select(name, ListedTail(name, cable ? kCableList : kSocketList));
  }
  // The line chosen, the part placed where its configuration puts it.
  std::shared_ptr<C8051fC2> Ready(const std::string& name, const std::string& part, const std::string& configuration) {
    const bool cable = configuration == kCable;
    if (!Choose(name, cable)) return nullptr;
    return Put(part, configuration);
  }
};

void Slow() { Options[128] = 1; }
void Fast() { Options[128] = 0; }

struct Trip {
  const char* name;  // shown name in its list
  const char* part;
  const char* configuration;
};
// Every socket package, and the cable with the parts of three families.
const Trip kTrips[] = {
    {"C8051F320", "C8051F320", "C8051c2Pin32"},     {"C8051F321", "C8051F321", "C8051c2Pin28"},
    {"C8051F411", "C8051F411", "C8051f41x28pin"},   {"C8051F410", "C8051F410", "C8051f41x32pin"},
    {"C8051F520", "C8051F520", "C8051f52x10pin"},   {"C8051F530", "C8051F530", "C8051f53xDip20"},
    {"C8051F921", "C8051F921", "C8051f920_24pin"},  {"C8051F920", "C8051F920", "C8051f920_32pin"},
    {"C8051F340", "C8051F340", "C8051f340pin48"},   {"C8051F360", "C8051F360", "C8051f360pin48"},
    {"C8051F361", "C8051F361", "C8051f361pin32"},   {"C8051F350", "C8051F350", "C8051f350pin32"},
    {"C8051F320/321", "C8051F320", kCable},         {"C8051F340/344", "C8051F340", kCable},
    {"C8051F350-353", "C8051F350", kCable},
};

// Erase, blank check, write, verify and read back into a cleared buffer, the
// slow (every block) compares; the lock byte stays erased, verify leaves it
// out and blank check does not; a written part fails blank check at its first
// written byte.
void RoundTrips(const std::string& firmware) {
  for (const Trip& t : kTrips) {
    SCOPED_TRACE(std::string(t.name) + " on " + t.configuration + ", firmware " + firmware);
    C2Session session(firmware);
    auto chip = session.Ready(t.name, t.part, t.configuration);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(session.sim.ConfigurationName(), t.configuration);
    const uint32_t last = chip->part().lockAddress;
    ASSERT_EQ(uint32_t(ChipInfo[lastCodeAddress]), last);
    Slow();

    std::vector<uint8_t> data = TestPattern(last + 1, last);
    data[last] = 0x00;  // what a lock leaves in the buffer: write must not program it
    Load(data);
    std::fill(chip->flash().begin(), chip->flash().begin() + 0x300, 0x5A);
    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(CodeBuffer[last], 0xFF);
    data[last] = 0xFF;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->flash().begin()));
    EXPECT_EQ(chip->LockByte(), 0xFF);
    CodeBuffer[last] = 0x00;
    EXPECT_EQ(session.Run(kOpVerify), 0) << "verify leaves the lock byte out";

    std::memset(CodeBuffer, 0, last + 2);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[last + 1], 0) << "nothing past the lock byte";

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(C8051C2, RoundTripsOnConfigurationFiles) { RoundTrips("4.00"); }

TEST(C8051C2, RoundTripsOnPinMaps) { RoundTrips("6.00"); }

// Blank check reads the lock byte and verify does not: a lock byte that reads
// 0xFE fails the one at its address and passes the other.
TEST(C8051C2, BlankCheckComparesTheLockByteAndVerifyDoesNot) {
  C2Session session;
  auto chip = session.Ready("C8051F320", "C8051F320", "C8051c2Pin32");
  ASSERT_TRUE(chip);
  const uint32_t last = chip->part().lockAddress;
  chip->faults.misread.push_back({last, 0x01});
  Slow();
  std::memset(CodeBuffer, 0xFF, last + 1);
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(last));
  EXPECT_EQ(ErrorValue, 0xFE);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

// The fast compares sample one block in 16 (blank check) or 8 (verify), and
// say so; the slow ones find what the fast ones pass over, at its address.
TEST(C8051C2, FastComparesSampleBlocksAndSaySo) {
  C2Session session;
  auto chip = session.Ready("C8051F320", "C8051F320", "C8051c2Pin32");
  ASSERT_TRUE(chip);
  const uint32_t last = chip->part().lockAddress;
  std::memset(CodeBuffer, 0xFF, last + 1);

  // A byte written in block 1 (0x80..0xFF), then one in block 16 (0x800..).
  chip->flash()[0x85] = 0x12;
  Fast();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.ui.LogTexts(),
            std::vector<std::string>{"Сверка выборочная: 128 байт из каждых 2048!"});
  chip->flash()[0x805] = 0x34;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0x805);
  EXPECT_EQ(ErrorValue, 0x34);
  Slow();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0x85);

  // Verify: block 1 passes unseen fast, block 8 (0x400..) does not.
  CodeBuffer[0x85] = 0x12;
  CodeBuffer[0x805] = 0x34;
  chip->flash()[0xF0] = 0x00;
  Fast();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(session.ui.LogTexts(),
            std::vector<std::string>{"Сверка выборочная: 128 байт из каждых 1024!"});
  chip->flash()[0x410] = 0x00;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x410);
  Slow();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0xF0);
  EXPECT_EQ(ErrorValue, 0x00);
  EXPECT_TRUE(session.ui.LogTexts().empty()) << "a slow compare says nothing more";
}

// The write's own read-back, and verify, find a planted stuck bit at its
// address with the part's byte.
TEST(C8051C2, VerifyFindsAStuckBitAtItsAddress) {
  C2Session session;
  auto chip = session.Ready("C8051F340", "C8051F340", "C8051f340pin48");
  ASSERT_TRUE(chip);
  const uint32_t last = chip->part().lockAddress;
  std::memset(CodeBuffer, 0xFF, last + 1);
  CodeBuffer[0x9A37] = 0x58;
  chip->faults.stuck.push_back({0x9A37, 0x02, 0x02});
  Slow();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x9A37);
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x9A37);
  EXPECT_EQ(ErrorValue, 0x5A);
}

// Lock writes 0x00 into the part's lock byte; the locked part refuses the next
// read at its first block, which says the part may be locked (its lock byte
// lies in a locked page), and a device erase frees it.
TEST(C8051C2, LockLocksThePartUntilAnErase) {
  for (const Trip& t : {kTrips[0], kTrips[12]}) {
    SCOPED_TRACE(t.configuration);
    C2Session session;
    auto chip = session.Ready(t.name, t.part, t.configuration);
    ASSERT_TRUE(chip);
    const uint32_t last = chip->part().lockAddress;
    const std::vector<uint8_t> data = TestPattern(last + 1, 7);
    Load(data);
    Slow();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(CodeBuffer[last], 0x00);
    EXPECT_EQ(chip->LockByte(), 0x00);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + last, chip->flash().begin())) << "the lock's block kept";

    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_NE(ErrorKind, kFailureAtAddress) << "no byte was compared";
    EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Error 02", "Возможно не снята защита ИМС!"}));

    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->LockByte(), 0xFF);
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  }
}

// Identification: DEVICEID and REVID in the log; no target is a failure.
TEST(C8051C2, ReadIdLogsTheIdentificationAndFailsWithoutATarget) {
  C2Session session;
  auto chip = session.Ready("C8051F320", "C8051F320", "C8051c2Pin32");
  ASSERT_TRUE(chip);
  char line[32];
  std::snprintf(line, sizeof line, "ID:%02x, Revision:%02x", chip->part().deviceId, chip->part().revId);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{line});

  chip->absent = true;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"ID:ff, Revision:ff", kNotFound}));
}

// What the wire carries after `from`, the programmer's own commands left out
// (parameters, waits, reply requests, fill).
std::vector<uint8_t> C2Bytes(const std::vector<std::vector<uint8_t>>& writes, size_t from = 0) {
  std::vector<uint8_t> out;
  for (size_t w = from; w < writes.size(); ++w) {
    const auto& bytes = writes[w];
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == 0x0E) {
        i += 3;
      } else if (bytes[i] == 0x0A) {
        i += 2;
      } else if (bytes[i] != 0x00 && bytes[i] != 0x1B && bytes[i] != 0x07) {
        out.push_back(bytes[i]);
      }
    }
  }
  return out;
}

// The frames as the tables give them: START, the instruction least significant
// bit first, the fields.
std::vector<uint8_t> Bits(uint8_t v) {
  std::vector<uint8_t> b;
  for (int i = 0; i < 8; ++i) b.push_back((v >> i) & 1 ? 0x61 : 0x60);
  return b;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> AddressWriteFrame(uint8_t a) { return Cat({{0x61, 0x61, 0x61}, Bits(a), {0x61}}); }
std::vector<uint8_t> DataWriteFrame(uint8_t d) { return Cat({{0x61, 0x61, 0x60, 0x60, 0x60}, Bits(d), {0x61, 0x67}}); }
const std::vector<uint8_t> kDataRead = {0x61, 0x60, 0x60, 0x60, 0x60, 0x61, 0x67, 0x61, 0x61, 0x61,
                                        0x61, 0x61, 0x61, 0x61, 0x61, 0x63, 0x02};
const std::vector<uint8_t> kAddressRead = {0x61, 0x60, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61,
                                           0x61, 0x61, 0x61, 0x61, 0x63, 0x02};
const std::vector<uint8_t> kReset = {0x63, 0x62, 0x1D, 0x63};

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The identification read, the device check, the programming entry, the status
// polls and a block write, byte by byte; no programmer command straddles a
// 64-byte packet.
TEST(C8051C2, TheFramesOnTheWireAreTheTables) {
  C2Session session;
  auto chip = session.Ready("C8051F340", "C8051F340", "C8051f340pin48");
  ASSERT_TRUE(chip);

  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(C2Bytes(session.sim.writes),
            Cat({{0x64, 0x62}, kReset, {0x19}, AddressWriteFrame(0x00), {0x19}, kDataRead, AddressWriteFrame(0x01),
                 kDataRead}));

  const uint32_t last = chip->part().lockAddress;
  const std::vector<uint8_t> data = TestPattern(last + 1, 3);
  Load(data);
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpWrite), 0);
  const std::vector<uint8_t> wire = C2Bytes(session.sim.writes);
  // Device check, then programming entry: FPCTL 0x02, 0x01.
  const std::vector<uint8_t> opening =
      Cat({kReset, AddressWriteFrame(0x00), kDataRead, kReset, AddressWriteFrame(0x02), DataWriteFrame(0x02),
           DataWriteFrame(0x01), AddressWriteFrame(0xAD), DataWriteFrame(0x07), kAddressRead});
  ASSERT_GE(wire.size(), opening.size());
  EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + std::ptrdiff_t(opening.size())), opening)
      << "FPDAT at 0xAD on the C8051F34x";
  // Block 0x100: 128 data frames, each with its pause, in one bulk write.
  std::vector<uint8_t> block;
  for (uint32_t i = 0; i < 128; ++i) block = Cat({block, DataWriteFrame(data[0x100 + i]), {0x19}});
  EXPECT_TRUE(Contains(wire, block));
  bool inOneWrite = false;
  for (const auto& w : session.sim.writes) inOneWrite |= Contains(C2Bytes({w}), block);
  EXPECT_TRUE(inOneWrite);

  for (const auto& w : session.sim.writes)
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i] == 0x0E) {
        EXPECT_LE(i % 64, 60u);
        i += 3;
      }
}

// No target on the cable: the not-found line, ErrorFlag 1, and after the
// DEVICEID read no frame more, only the supplies switched off.
TEST(C8051C2, AnAbsentTargetIsReportedAndNothingMoreIsSent) {
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    C2Session session;
    auto chip = session.Ready("C8051F320/321", "C8051F320", kCable);
    ASSERT_TRUE(chip);
    chip->absent = true;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{kNotFound});
    EXPECT_EQ(C2Bytes(session.sim.writes), Cat({kReset, AddressWriteFrame(0x00), kDataRead}));
  }
}

// A Block Read refused at its command ("Error 01") or at its address
// ("Error 02") says the part may be locked, naming no byte; a write goes on
// past a refused block and reports it; a target that never leaves InBusy is
// given up within the bound, everything off.
TEST(C8051C2, RefusalsAndATargetThatNeverGetsReady) {
  C2Session session;
  auto chip = session.Ready("C8051F350", "C8051F350", "C8051f350pin32");
  ASSERT_TRUE(chip);
  const uint32_t last = chip->part().lockAddress;
  Slow();

  chip->refusedCommands = {0x06};
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Error 01", "Возможно не снята защита ИМС!"}));
  EXPECT_NE(ErrorKind, kFailureAtAddress);
  chip->refusedCommands.clear();

  chip->refusedBlocks = {0x400};
  std::memset(CodeBuffer, 0xFF, last + 1);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Error 02", "Возможно не снята защита ИМС!"}));
  EXPECT_NE(ErrorKind, kFailureAtAddress);

  const std::vector<uint8_t> data = TestPattern(last + 1, 11);
  Load(data);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x400);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Error 02"});
  EXPECT_TRUE(std::equal(data.begin() + 0x480, data.begin() + last, chip->flash().begin() + 0x480))
      << "the blocks after the refused one are written";
  chip->refusedBlocks.clear();

  chip->faults.neverReady = true;
  for (int32_t op : {kOpErase, kOpWrite, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.bulkReads = 0;
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"});
    EXPECT_LE(session.sim.bulkReads, 1100u) << "the polls are bounded";
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// A weak supply stops every operation before the first frame.
TEST(C8051C2, AWeakSupplyStopsBeforeAnyFrame) {
  C2Session session;
  auto chip = session.Ready("C8051F320/321", "C8051F320", kCable);
  ASSERT_TRUE(chip);
  session.sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    const std::vector<uint8_t> wire = C2Bytes(session.sim.writes);
    EXPECT_TRUE(std::none_of(wire.begin(), wire.end(), [](uint8_t b) { return b == 0x60 || b == 0x61; }));
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->LockByte(), 0xFF);
}

// The describe: the lock byte's address, the row's ground and contact pins, the
// every-block compare chosen.
TEST(C8051C2, DescribeGivesTheRowsPinsAndTheSlowCompare) {
  C2Session session;
  ASSERT_TRUE(session.Choose("C8051F350", false));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x1DFF);
  EXPECT_EQ(ChipInfo[gndPin], 30);
  EXPECT_EQ(UnpackPinMask(ChipInfo), (1ull << 18) | (1ull << 19) | (1ull << 28) | (1ull << 29));
  EXPECT_EQ(Options[128], 1);
  ASSERT_TRUE(session.Choose("C8051F320/321", true));
  EXPECT_EQ(ChipInfo[gndPin], 0);
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
}

}  // namespace
