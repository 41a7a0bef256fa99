// The SST89C5X, P89V51RD2 and SST89E554 modules against the simulator's SST89
// model in the socket and on the 44-pin adapter, through the shipped device
// lines: round trips over both blocks (the gap skipped, the 564RD's second
// block behind the block select), security and configuration bits in the
// model's cells, what the wire shows (blocks, strobes, modes, levels), the
// signature warning, refused lines and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/ui_services.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"
#include "sim/chips/sst89.h"

namespace {

class Sst89Session : public Mcs51Session {
 public:
  using Mcs51Session::Mcs51Session;

  std::shared_ptr<Sst89Flash> Put(const std::string& part, bool onAdapter = false) {
    const Sst89Part* found = FindSst89Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Sst89Flash>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (onAdapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }

  // Options[0] as the main window builds it from the grid.
  void GridDefaults() {
    uint32_t word = 0xFFFFFFFF;
    for (const ConfigRow& row : described.rows)
      if (row.value == 0) word &= ~(1u << row.bit);
    Options[0] = static_cast<int32_t>(word);
  }
};

// What the wire showed, followed pin by pin through the trace.
struct Wire {
  struct At {
    uint32_t address;
    std::string mode;  // P3.7 P3.6 P2.7 P2.6
    int vccMv;
  };
  std::vector<At> blocks;   // 0x20 replies
  std::vector<At> strobes;  // ALE/PROG falls
};

Wire Follow(const std::vector<std::string>& trace) {
  std::array<int, 49> level{};
  uint32_t low = 0;
  int vccMv = 0;
  Wire wire;
  auto at = [&]() {
    uint32_t a = low;
    for (int bit = 8; bit <= 13; ++bit) a |= uint32_t(level[size_t(21 + bit - 8)]) << bit;
    a |= uint32_t(level[14]) << 14 | uint32_t(level[15]) << 15;
    std::string mode;
    for (int pin : {17, 16, 28, 27}) mode += level[size_t(pin)] ? 'H' : 'L';
    return Wire::At{a, mode, vccMv};
  };
  for (const std::string& line : trace) {
    int pin = 0;
    char what[8] = {};
    unsigned p = 0, v = 0;
    if (std::sscanf(line.c_str(), "pin %d %7s", &pin, what) == 2 && pin > 0 && pin <= 48) {
      const int was = level[size_t(pin)];
      level[size_t(pin)] = std::string(what) == "high" ? 1 : 0;
      if (pin == 30 && was && !level[30]) wire.strobes.push_back(at());
    } else if (std::sscanf(line.c_str(), "port 0 = 0x%x", &v) == 1) {
      low = v;
    } else if (std::sscanf(line.c_str(), "param 0x%x = 0x%x", &p, &v) == 2) {
      if (p == 0x13) vccMv = int(v) * 100;
    } else if (line == "block read 256") {
      wire.blocks.push_back(at());
    }
  }
  return wire;
}

std::vector<Wire::At> InMode(const std::vector<Wire::At>& all, const std::string& mode) {
  std::vector<Wire::At> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Wire::At& a) { return a.mode == mode; });
  return out;
}

// A stretch of the buffer a row's operations cover.
struct Span {
  uint32_t first;
  uint32_t last;
};

struct Trip {
  const char* line;  // shown name in the built list
  const char* part;
  bool onAdapter;
  const char* firmware;
  std::vector<Span> spans;
  size_t blocks;     // 0x20 replies of one read, the block selects' signature reads apart
  uint32_t planted;  // a cell of block 1, at its buffer address
};

bool Covered(const Trip& t, uint32_t a) {
  return std::any_of(t.spans.begin(), t.spans.end(), [&](const Span& s) { return a >= s.first && a <= s.last; });
}

// Erase, blank check, write, verify, read back into a cleared buffer; the gap
// neither read nor written; blank check of the written chip fails at its first
// programmed byte; a stuck bit of block 1 found at its buffer address.
void RoundTrip(const Trip& t) {
  SCOPED_TRACE(std::string(t.line) + " on firmware " + t.firmware);
  Sst89Session session(t.firmware);
  auto chip = session.Put(t.part, t.onAdapter);
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(session.SelectListed(t.line));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const uint32_t last = t.spans.back().last;
  EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), last);
  chip->code[t.spans.back().first + 5] = 0x00;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  const std::vector<uint8_t> data = TestPattern(last + 1, last + 3);
  Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  const Wire written = Follow(session.sim.trace);
  const std::vector<Wire::At> bytes = InMode(written.strobes, "HHHL");
  size_t covered = 0;
  for (uint32_t a = 0; a <= last; ++a) covered += Covered(t, a) ? 1 : 0;
  EXPECT_EQ(bytes.size(), covered) << "every byte of both blocks, 0xFF included, none of the gap";
  for (uint32_t a = 0; a < chip->code.size(); ++a) {
    if (!chip->HasFlash(a) || !Covered(t, a)) continue;
    ASSERT_EQ(chip->code[a], data[a]) << std::hex << a;
  }
  EXPECT_EQ(session.Run(kOpVerify), 0);

  std::memset(CodeBuffer, 0, last + 2);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  const Wire read = Follow(session.sim.trace);
  EXPECT_EQ(InMode(read.blocks, "HHLL").size(), t.blocks);
  for (uint32_t a = 0; a <= last + 1; ++a) {
    ASSERT_EQ(CodeBuffer[a], Covered(t, a) ? data[a] : 0) << std::hex << a;
  }

  auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, *first);

  EXPECT_EQ(session.Run(kOpErase), 0);
  Load(data);
  CodeBuffer[t.planted] = 0x58;
  chip->faults.stuck.push_back({t.planted, 0x02, 0x02});
  EXPECT_EQ(session.Run(kOpWrite), 1) << "the write reads its bytes back";
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  // No block select where there is no second bank: on the C5x it would
  // program RB1.
  EXPECT_EQ(chip->reservedBits, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(Sst89Modules, RoundTripsOverBothBlocks) {
  const Trip trips[] = {
      // SST89C5X: 0-0x3FFF and 0xF000-0xFFFF, 80 blocks
      {"SST89C54", "SST89C54", false, "4.00", {{0, 0x3FFF}, {0xF000, 0xFFFF}}, 80, 0xF123},
      // P89V51RD2 by its alias key: bank 0, then bank 1 at buffer 0x10000
      {"SST89E564RD", "SST89E564RD", false, "4.00", {{0, 0x11FFF}}, 0x120, 0x10234},
      // SST89E554: 0-0x7FFF and 0xE000-0xFFFF
      {"SST89E554RC", "SST89E554RC", false, "4.00", {{0, 0x7FFF}, {0xE000, 0xFFFF}}, 0xA0, 0xE001},
      {"SST89E52RD", "SST89E52RD", false, "4.00", {{0, 0x1FFF}, {0xE000, 0xFFFF}}, 0x40, 0xFFFF},
      // the other methods, the V parts at 3.3 V, the adapter on pin maps
      {"SST89C58(bank)", "SST89C58", false, "4.00", {{0, 0x7FFF}, {0xF000, 0xFFFF}}, 0x90, 0xF800},
      {"SST89V564RD*P44", "SST89V564RD", true, "6.00", {{0, 0x11FFF}}, 0x120, 0x11FFF},
      {"SST89V554RC*P44", "SST89V554RC", true, "6.00", {{0, 0x7FFF}, {0xE000, 0xFFFF}}, 0xA0, 0xE100},
  };
  for (const Trip& t : trips) RoundTrip(t);
}

// The SST89E554 method on the 564RD reaches block 0 only; its walk is the
// whole 64 KB.
TEST(Sst89Modules, The64KMethodCoversBlock0OfThe564RD) {
  Sst89Session session;
  auto chip = session.Put("SST89E564RD");
  ASSERT_TRUE(session.SelectListed("SST89E564RD(64K)"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0xFFFF);
  const std::vector<uint8_t> data = TestPattern(0x10000, 9);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->code.begin()));
  EXPECT_EQ(chip->code[kSst89Block1Behind], 0xFF);
}

// The 564RD's bank 1 is read from chip address 0 after the block-1 select,
// with no signature step (which would leave host mode and the select) between
// the select and the reads; the bank rows select block 0 first.
TEST(Sst89Modules, TheBankWalkSelectsTheSecondBlockOnce) {
  Sst89Session session;
  session.Put("SST89E564RD");
  ASSERT_TRUE(session.SelectListed("SST89E564RD"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  const Wire wire = Follow(session.sim.trace);
  const std::vector<Wire::At> selects = InMode(wire.strobes, "HLLH");
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0].address >> 8, 0x55u);
  EXPECT_EQ(selects[1].address >> 8, 0xA5u);
  const std::vector<Wire::At> reads = InMode(wire.blocks, "HHLL");
  ASSERT_EQ(reads.size(), 0x120u);
  EXPECT_EQ(reads[0x100].address, 0u);
  EXPECT_EQ(reads[0x11F].address, 0x1F00u);
}

// The default grid programs SB1, SB2 and SB3 in that order and leaves RB0/RB1
// alone, saying it could not check them; the locked chip then takes no byte
// and answers no read.
TEST(Sst89Modules, SecurityBitsOfTheDefaultGridInOrder) {
  Sst89Session session;
  auto chip = session.Put("SST89C54");
  ASSERT_TRUE(session.SelectListed("SST89C54"));
  session.GridDefaults();
  EXPECT_EQ(Options[0] & 0x1F, 0x07);
  const std::vector<uint8_t> data = TestPattern(0x10000, 4);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpProtect), 0);
  // No read shows the bits: the result line says they were not checked.
  ReportResult(ErrorFlag);
  EXPECT_EQ(session.ui.log.back().text, "Сделано. Защита не проверена: прочитать её нельзя");
  std::vector<std::string> modes;
  for (const auto& s : Follow(session.sim.trace).strobes) modes.push_back(s.mode);
  EXPECT_EQ(modes, (std::vector<std::string>{"HHHH", "LLHH", "LHLH"}));
  EXPECT_EQ(chip->securityBits, 0x07);
  EXPECT_EQ(chip->reservedBits, 0);
  EXPECT_EQ(session.Run(kOpVerify), 1) << "reads disabled";
  EXPECT_EQ(session.Run(kOpErase), 0) << "the erase clears the lock";
  EXPECT_EQ(chip->securityBits, 0);

  // RB0 and RB1 when the grid asks for them, after the security bits.
  Options[0] = 0x18;
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(chip->reservedBits, 0x03);
  EXPECT_EQ(chip->securityBits, 0);
}

// P89V51RD2: op 25 programs SC0 and, when asked, the clock bit; op 29 reads
// them back into Options[0] bits 3 and 4 and logs both bytes.
TEST(Sst89Modules, P89V51RD2ConfigurationBitsRoundTrip) {
  Sst89Session session;
  auto chip = session.Put("SST89E564RD");
  ASSERT_TRUE(session.SelectListed("SST89E564RD"));
  session.GridDefaults();
  EXPECT_EQ(Options[0] & 0x18, 0x08) << "SC0 programmed, 12 clocks";
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(chip->sc0);
  EXPECT_FALSE(chip->clockBit);
  Options[0] = 0x10;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x08) << "reply 0x08, 0x00: bit 3 set, bit 4 cleared";
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"0x60=08,0x61=00"});

  Options[0] = 0x10;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(chip->clockBit);
  Options[0] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x18);

  // A locked chip takes no configuration bit: the read-back says so.
  EXPECT_EQ(session.Run(kOpErase), 0);
  chip->securityBits = 0x01;
  Options[0] = 0x08;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_FALSE(chip->sc0);
}

// SST89E554: op 25 with the grid's defaults programs SC0 at 0x5A00 and SC1 at
// 0xAA00 and leaves the clock bit.
TEST(Sst89Modules, SST89E554ConfigurationBitsOfTheDefaultGrid) {
  Sst89Session session;
  auto chip = session.Put("SST89E554RC");
  ASSERT_TRUE(session.SelectListed("SST89E554RC"));
  session.GridDefaults();
  EXPECT_EQ(Options[0] & 0x3F, 0x1F);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  const std::vector<Wire::At> cycles = InMode(Follow(session.sim.trace).strobes, "HLLH");
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_EQ(cycles[0].address, 0x5A00u);
  EXPECT_EQ(cycles[1].address, 0xAA00u);
  EXPECT_TRUE(chip->sc0);
  EXPECT_TRUE(chip->sc1);
  EXPECT_FALSE(chip->clockBit);
  EXPECT_EQ(chip->securityBits, 0) << "op 25 leaves the security bits";
}

// The Go lists verify before the configuration and the security bits; a
// P89V51RD2 Go run with the default grid leaves a verified, configured and
// locked chip.
TEST(Sst89Modules, GoRunsVerifyBeforeProtecting) {
  {
    Sst89Session session;
    session.Put("SST89E554RC");
    ASSERT_TRUE(session.SelectListed("SST89E554RC"));
    EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 25, 23, 24, 26}));
    ASSERT_TRUE(session.SelectListed("SST89C54"));
    EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 24, 26}));
    ASSERT_TRUE(session.SelectListed("SST89C54(bank)"));
    EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 24, 26}));
  }
  Sst89Session session;
  auto chip = session.Put("SST89E564RD");
  ASSERT_TRUE(session.SelectListed("SST89E564RD"));
  EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 24, 25, 26}));
  session.GridDefaults();
  const std::vector<uint8_t> data = TestPattern(0x12000, 21);
  Load(data);
  RunGoList();
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->code.begin()));
  EXPECT_TRUE(chip->sc0);
  EXPECT_EQ(chip->securityBits, 0x07);

  // A write that does not take stops the run before anything is protected.
  chip->faults.stuck.push_back({0x10100, 0x01, 0x01});
  Load(data);
  CodeBuffer[0x10100] = 0xFE;
  RunGoList();
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(ErrorAddress, 0x10100);
  EXPECT_EQ(chip->securityBits, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

// The alias key selects P89V51RD2's module; a chip that answers 0x00 for
// SST's code is named in the log and still read; the identification logged.
TEST(Sst89Modules, TheAliasKeyAndTheSignatureWarning) {
  Sst89Session session;
  auto chip = session.Put("SST89E564RD");
  EXPECT_TRUE(session.TailOf("SST89E564RD").starts_with("SST89E564 "));
  EXPECT_EQ(FindFamily("SST89E564")->entry, P89V51RD2_Entry);
  ASSERT_TRUE(session.SelectListed("SST89E564RD"));
  chip->code[0x1234] = 0x5A;
  chip->signature[0] = 0x00;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[0x1234], 0x5A);
  const std::vector<std::string> log = session.ui.LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), "Внимание! Ошибка ИМС!"), log.end());

  chip->signature[0] = 0xBF;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  char expected[24];
  std::snprintf(expected, sizeof expected, "MFA = bf,%02x", chip->signature[1]);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{expected});
}

// The V parts: a line without vcc= or above 3.6 V is refused at selection with
// nothing sent; their lines run the chip at 3.3 V. The C5x rows of P89V51RD2
// have no configuration bits: ops 25 and 29 are refused there.
TEST(Sst89Modules, SuppliesAndTheRowsWithoutConfigurationBits) {
  Sst89Session session;
  auto chip = session.Put("SST89V554RC");
  ASSERT_TRUE(session.SelectListed("SST89V554RC"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const Wire wire = Follow(session.sim.trace);
  ASSERT_FALSE(wire.blocks.empty());
  EXPECT_EQ(wire.blocks.front().vccMv, 3300);
  EXPECT_EQ(chip->vccOverVoltages, 0);

  Sst89Session other;
  other.Put("SST89C58");
  ASSERT_TRUE(other.SelectListed("SST89C58(bank)"));
  for (int32_t op : {kOpWriteConfig, kOpReadConfig}) {
    other.sim.ClearRecord();
    EXPECT_EQ(other.Run(op), 1) << op;
    EXPECT_TRUE(other.sim.writes.empty()) << op;
  }
}

// A weak supply stops every operation with nothing left on.
TEST(Sst89Modules, AWeakSupplyStopsEveryOperation) {
  for (const char* line : {"SST89C54", "SST89E564RD", "SST89E554RC"}) {
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig}) {
      SCOPED_TRACE(std::string(line) + " op " + std::to_string(op));
      Sst89Session session;
      auto chip = session.Put(line);
      ASSERT_TRUE(session.SelectListed(line));
      session.GridDefaults();
      session.sim.weakSupply = true;
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(chip->securityBits, 0);
    }
  }
}

}  // namespace
