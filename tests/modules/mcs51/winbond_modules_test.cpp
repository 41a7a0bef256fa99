// The W78E516, W78E54D and W7851 modules against the Winbond flash 8051
// models in the socket and on the 44-pin adapter, through the shipped device
// lines: round trips with the 4 KB area and the boot window, what the wire
// shows (blocks, strobes, P3.6, levels), option bytes in the model's cells,
// planted faults found at their buffer address, a wrong chip and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/chips/w78e5x.h"

namespace {

class WinbondSession : public Mcs51Session {
 public:
  using Mcs51Session::Mcs51Session;

  template <class Chip>
  std::shared_ptr<Chip> Put(const std::string& part, bool onAdapter = false) {
    const W78e5xPart* found = FindW78e5xPart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Chip>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (onAdapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }

  // Options[0] as the main window builds it from the grid: every bit set but
  // those of rows shown as 0.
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
    bool area;  // P3.6 high
    int vccMv;
  };
  std::vector<At> blocks;   // 0x20 replies
  std::vector<At> latches;  // 0x22 strobes
  std::vector<At> strobes;  // P3.4 falls in program mode (LLLH), the C/D byte strobe
  std::vector<At> ceStrobes;  // P3.6 falls with OE high under VPP: the B-series program and erase pulses
  bool vppRouted = false;  // at any time
  bool groundReleased = false;
};

Wire Follow(const std::vector<std::string>& trace) {
  std::array<int, 49> level{};
  uint32_t low = 0;
  int vccMv = 0;
  bool vpp = false;
  Wire wire;
  auto at = [&]() {
    uint32_t a = low;
    for (int bit = 8; bit <= 15; ++bit) a |= uint32_t(level[size_t(21 + bit - 8)]) << bit;
    return Wire::At{a | uint32_t(level[17]) << 16, level[16] != 0, vccMv};
  };
  for (const std::string& line : trace) {
    int pin = 0;
    char what[8] = {};
    unsigned p = 0, v = 0;
    if (std::sscanf(line.c_str(), "pin %d %7s", &pin, what) == 2 && pin > 0 && pin <= 48) {
      const int was = level[size_t(pin)];
      level[size_t(pin)] = std::string(what) == "high" ? 1 : 0;
      const bool programMode = !level[13] && !level[12] && !level[11] && level[10];
      if (pin == 14 && was && !level[14] && programMode) wire.strobes.push_back(at());
      if (pin == 16 && was && !level[16] && level[17] && vpp) wire.ceStrobes.push_back(at());
    } else if (std::sscanf(line.c_str(), "port 0 = 0x%x", &v) == 1) {
      low = v;
    } else if (std::sscanf(line.c_str(), "param 0x%x = 0x%x", &p, &v) == 2) {
      if (p == 0x13) vccMv = int(v) * 100;
      if (p == 0x14) vpp = v != 0;
      wire.vppRouted = wire.vppRouted || vpp;
      if (p == 0x16 && v == 0) wire.groundReleased = true;
    } else if (line == "block read 256") {
      wire.blocks.push_back(at());
    } else if (line == "latch data port") {
      wire.latches.push_back(at());
    }
  }
  return wire;
}

std::vector<uint8_t> Range(const std::vector<uint8_t>& v, size_t from, size_t count) {
  return {v.begin() + long(from), v.begin() + long(from + count)};
}

std::string Placed(const std::string& name, bool onAdapter, const char* method = "") {
  return name + (onAdapter ? "*P44" : "") + method;
}

// ---- W78E516 -----------------------------------------------------------------

// The W78E58B with its 4 KB area: 144 blocks read, P3.6 high from the block at
// 0x8000 on, 0x9000 bytes written with P3.6 rising before 0x8000, and the
// area's bytes in the model's boot area.
TEST(WinbondModules, W78E516WritesAndReadsTheCodeThenThe4KArea) {
  WinbondSession session;
  auto chip = session.Put<W78BootFlash>("W78E58B+4K");
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(session.SelectListed("W78E58B+4K"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x8FFF);
  std::fill(chip->code.begin(), chip->code.begin() + 0x40, 0x00);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  const std::vector<uint8_t> data = TestPattern(0x9000, 3);
  Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  const Wire written = Follow(session.sim.trace);
  ASSERT_EQ(written.strobes.size(), 0x9000u) << "every byte, 0xFF included";
  EXPECT_FALSE(written.strobes[0x7FFF].area);
  EXPECT_TRUE(written.strobes[0x8000].area);
  EXPECT_EQ(written.strobes[0x8000].address & 0xFFFF, 0x8000u);
  EXPECT_EQ(written.strobes[0x8000].vccMv, 5000);
  EXPECT_TRUE(written.vppRouted);
  EXPECT_EQ(chip->code, Range(data, 0, 0x8000));
  EXPECT_EQ(chip->boot, Range(data, 0x8000, 0x1000));

  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, 0x9001);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[0x9000], 0) << "nothing past the area";
  const Wire read = Follow(session.sim.trace);
  ASSERT_EQ(read.blocks.size(), 144u);
  EXPECT_FALSE(read.blocks[127].area);
  EXPECT_TRUE(read.blocks[128].area);
  EXPECT_EQ(read.blocks[128].address, 0x8000u);
  EXPECT_EQ(read.blocks[0].vccMv, 3300);

  auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_TRUE(session.PowerIsOff());
}

struct BootRow {
  const char* name;  // shown name without package or method
  const char* part;
  uint32_t code;
  uint32_t area;  // bytes of the 4 KB area in the buffer (0: none)
};

// Erase, blank check, write, verify, read back into a cleared buffer; a cell
// of the area that reads wrong is found by verify at its buffer address.
void RoundTrip(const std::string& firmware, bool onAdapter, const char* method, std::initializer_list<BootRow> rows) {
  for (const BootRow& r : rows) {
    const std::string name = Placed(r.name, onAdapter, method);
    SCOPED_TRACE(name + " on firmware " + firmware);
    WinbondSession session(firmware);
    auto chip = session.Put<W78BootFlash>(r.part, onAdapter);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(session.SelectListed(name));
    const uint32_t size = r.code + r.area;
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), size - 1);
    std::fill(chip->boot.begin(), chip->boot.end(), 0x00);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    const std::vector<uint8_t> data = TestPattern(size, size + 7);
    Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->code, Range(data, 0, r.code));
    if (r.area != 0) {
      EXPECT_EQ(Range(chip->boot, 0, r.area), Range(data, r.code, r.area));
    }
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

    if (r.area != 0) {
      chip->bootFaults.misread.push_back({0x123, 0x10});
      Load(data);
      EXPECT_EQ(session.Run(kOpVerify), 1);
      EXPECT_EQ(uint32_t(ErrorAddress), r.code + 0x123);
      EXPECT_EQ(ErrorValue, data[r.code + 0x123] ^ 0x10);
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

const BootRow kBootRows[] = {
    {"W78E51C", "W78E51C", 0x1000, 0},       {"W78E54C", "W78E54C", 0x4000, 0},
    {"W78E516B+4K", "W78E516B+4K", 0x10000, 0x1000}, {"W77E532", "W77E532", 0x20000, 0x1000},
    {"W78LE58", "W78LE58", 0x8000, 0x1000},
};

TEST(WinbondModules, W78E516RoundTripsInTheSocketOnConfigurationFiles) {
  RoundTrip("4.00", false, "", {kBootRows[0], kBootRows[1], kBootRows[2], kBootRows[3]});
}

TEST(WinbondModules, W78E516RoundTripsOnTheAdapterOnPinMaps) {
  RoundTrip("6.00", true, "", {kBootRows[2], kBootRows[4]});
}

// bla=1 leaves the 4 KB area out of the blank check; without it the first
// programmed byte there is reported at its buffer address. A chip that reads
// blank, as a locked one does, has its option byte read after the blocks.
TEST(WinbondModules, W78E516BlankCheckLeavesTheAreaOutWithBla) {
  WinbondSession session;
  auto chip = session.Put<W78BootFlash>("W78E58B+4K");
  chip->boot[0x10] = 0x5A;
  ASSERT_TRUE(session.Select("W78E58B+4K", "W78E516 3 cfg=0 bla=1"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(Follow(session.sim.trace).blocks.size(), 128u + 1);
  ASSERT_TRUE(session.Select("W78E58B+4K", "W78E516 3 cfg=0"));
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0x8010);
  EXPECT_EQ(ErrorValue, 0x5A);
}

// Op 26 programs Options[0]'s low byte at 0xFFFF with P3.6 high, without VPP,
// and reads it back: a bit the chip cannot set back fails there.
TEST(WinbondModules, TheOptionByteIsProgrammedWithoutVppAndReadBack) {
  for (const char* method : {"", "(LDROM)"}) {
    SCOPED_TRACE(method);
    WinbondSession session;
    auto chip = session.Put<W78BootFlash>("W78E516B+4K");
    ASSERT_TRUE(session.SelectListed(std::string("W78E516B+4K") + method));
    Options[0] = 0x7E;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(chip->option, 0x7E);
    const Wire wire = Follow(session.sim.trace);
    EXPECT_FALSE(wire.vppRouted);
    ASSERT_EQ(wire.strobes.size(), 1u);
    EXPECT_EQ(wire.strobes[0].address, 0xFFFFu);
    EXPECT_TRUE(wire.strobes[0].area);
    EXPECT_TRUE(session.PowerIsOff());

    Options[0] = 0x81;  // bits 7 and 0 are already 0 in the chip
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(ErrorAddress, 0xFFFF);
    EXPECT_EQ(ErrorValue, 0x00);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The grid's defaults clear the lock bit; cfg= picks the part's set.
TEST(WinbondModules, TheGridSetOfTheLineGivesTheOptionByte) {
  WinbondSession session;
  auto chip = session.Put<W78BootFlash>("W77E532");
  ASSERT_TRUE(session.SelectListed("W77E532"));
  ASSERT_EQ(session.described.rows.size(), 6u);
  EXPECT_EQ(session.described.rows[5].name, "NVM");
  session.GridDefaults();
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(chip->option, 0xFE);
}

// W78E54D's first pattern is its own (P3.1 and P3.2 swapped): it only logs
// what the chip answers there.
TEST(WinbondModules, IdentificationLogsTheTwoBytes) {
  WinbondSession session;
  session.Put<W78BootFlash>("W77E532");
  ASSERT_TRUE(session.SelectListed("W77E532"));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LastLog(), "da,65");
  EXPECT_TRUE(session.PowerIsOff());
  ASSERT_TRUE(session.SelectListed("W77E532(LDROM)"));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_TRUE(session.ui.LastLog().ends_with(",65"));
  EXPECT_TRUE(session.PowerIsOff());
}

// ---- W78E54D -----------------------------------------------------------------

// Row 0: blank check, write and verify cover 0x0000-0x0FFF, then the window
// 0x3800-0x3FFF with P3.6 high (the boot area); the read goes on with P3.6
// high from 0x1000 to 0x3FFF. A blank chip reads as a locked one does, so its
// blank check ends on the option byte at 0xFFFF; a write's own read-back
// finds a stuck bit.
TEST(WinbondModules, W78E54DHandlesTheSmallPartsBootAreaInItsWindow) {
  WinbondSession session;
  auto chip = session.Put<W78BootFlash>("W78E51C");
  ASSERT_TRUE(session.SelectListed("W78E51C(LDROM)"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x3FFF);
  const auto& log = session.ui.log;
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const LoggedLine& l) {
    return l.text == "LDROM с адреса: 0x3800~3fff";
  }));

  std::vector<uint32_t> expected;
  for (uint32_t a = 0; a < 0x1000; a += 256) expected.push_back(a);
  for (uint32_t a = 0x3800; a < 0x4000; a += 256) expected.push_back(a);
  auto addresses = [](const std::vector<Wire::At>& at, bool area) {
    std::vector<uint32_t> out;
    for (const Wire::At& a : at)
      if (a.area == area) out.push_back(a.address);
    return out;
  };

  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  Wire wire = Follow(session.sim.trace);
  EXPECT_EQ(addresses(wire.blocks, false), std::vector<uint32_t>(expected.begin(), expected.begin() + 16));
  std::vector<uint32_t> area(expected.begin() + 16, expected.end());
  area.push_back(0xFFFF);
  EXPECT_EQ(addresses(wire.blocks, true), area);

  std::vector<uint8_t> data(0x4000, 0xFF);
  const std::vector<uint8_t> code = TestPattern(0x1000, 1), boot = TestPattern(0x800, 2);
  std::copy(code.begin(), code.end(), data.begin());
  std::copy(boot.begin(), boot.end(), data.begin() + 0x3800);
  Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  wire = Follow(session.sim.trace);
  ASSERT_EQ(wire.strobes.size(), 0x1800u);
  EXPECT_FALSE(wire.strobes[0xFFF].area);
  EXPECT_TRUE(wire.strobes[0x1000].area);
  EXPECT_EQ(wire.strobes[0x1000].address, 0x3800u);
  EXPECT_EQ(chip->code, code);
  EXPECT_EQ(chip->boot, boot) << "the window lands in the boot area, not in the code";

  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(Follow(session.sim.trace).blocks.size(), 24u);

  std::memset(CodeBuffer, 0, 0x4000);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  wire = Follow(session.sim.trace);
  ASSERT_EQ(wire.blocks.size(), 64u);
  EXPECT_FALSE(wire.blocks[15].area);
  EXPECT_TRUE(wire.blocks[16].area);
  EXPECT_EQ(wire.blocks[16].address, 0x1000u);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), CodeBuffer));
  EXPECT_TRUE(std::equal(boot.begin(), boot.end(), CodeBuffer + 0x3800));

  chip->bootFaults.stuck.push_back({0x7F0, 0x01, 0x00});
  std::fill(chip->boot.begin(), chip->boot.end(), 0xFF);
  data[0x3FF0] = 0xFF;
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x3800 + 0x7F0);
  EXPECT_EQ(ErrorValue, 0xFE);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x3800 + 0x7F0);
  EXPECT_EQ(ErrorValue, 0xFE);
  EXPECT_TRUE(session.PowerIsOff());
}

// The larger parts are handled whole, as W78E516 handles them.
TEST(WinbondModules, W78E54DRoundTripsTheLargerPartsWithTheir4KArea) {
  RoundTrip("4.00", false, "(LDROM)", {kBootRows[2], kBootRows[3]});
  RoundTrip("6.00", true, "(LDROM)", {kBootRows[4], kBootRows[1]});
}

// ---- W7851 -------------------------------------------------------------------

struct MtpRow {
  const char* name;
  uint32_t size;  // bytes the code operations reach
};
const MtpRow kMtpRows[] = {{"W78E51", 0x1000}, {"W78E516", 0xFFFF}, {"W77E54", 0x4000}};

// Erase, blank check, write, verify, read back; reads at 3300 mV strobe by
// strobe, writes at 5000 mV with 12.5 V; a stuck bit found by verify. The
// blank chip reads as a locked one does: its blank check ends on the security
// byte.
void MtpRoundTrip(const std::string& firmware, bool onAdapter) {
  for (const MtpRow& r : kMtpRows) {
    SCOPED_TRACE(std::string(r.name) + " on firmware " + firmware);
    WinbondSession session(firmware);
    auto chip = session.Put<W78MtpFlash>(r.name, onAdapter);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(session.SelectListed(Placed(r.name, onAdapter)));
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), r.size - 1);
    std::fill(chip->code.begin(), chip->code.begin() + 0x100, 0x00);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(std::all_of(chip->code.begin(), chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    Wire wire = Follow(session.sim.trace);
    EXPECT_EQ(wire.latches.size(), (r.size + 63) / 64 * 64 + 1);
    EXPECT_EQ(wire.latches.back().vccMv, 3300);

    const std::vector<uint8_t> data = TestPattern(r.size, r.size);
    Load(data);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    wire = Follow(session.sim.trace);
    // Two identification strobes, then the bytes.
    EXPECT_EQ(wire.ceStrobes.size(), r.size);
    EXPECT_EQ(wire.ceStrobes.back().vccMv, 5000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->code.begin()));
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, r.size + 1);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[r.size], 0);

    chip->faults.misread.push_back({r.size - 0x31, 0x04});
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(uint32_t(ErrorAddress), r.size - 0x31);
    EXPECT_EQ(ErrorValue, data[r.size - 0x31] ^ 0x04);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(WinbondModules, W7851RoundTripsInTheSocketOnConfigurationFiles) { MtpRoundTrip("4.00", false); }
TEST(WinbondModules, W7851RoundTripsOnTheAdapterOnPinMaps) { MtpRoundTrip("6.00", true); }

// "Ош.модели!" refuses a chip whose codes are not the line's, nothing written.
// The listed lines carry no codes yet, so the line here gives the model's.
TEST(WinbondModules, W7851RefusesAnotherChipWithNothingWritten) {
  WinbondSession session;
  auto chip = session.Put<W78MtpFlash>("W78E52");
  ASSERT_TRUE(session.Select("W78E51", "W7851 1 #DA 10 00 00"));
  Load(TestPattern(0x1000, 9));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ош.модели!");
  EXPECT_TRUE(std::all_of(chip->code.begin(), chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(Follow(session.sim.trace).ceStrobes.empty());
  EXPECT_TRUE(session.PowerIsOff());

  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LastLog(), "da,11");
}

// With the grid's defaults protect programs 0x78, 0xFF, 0xFF at 0xFFFF, 0xFFFE
// and 0xFFFD, keeps the ground on pin 20 and reads the bytes back; a locked
// chip then reads its code as 0xFF.
TEST(WinbondModules, W7851ProtectProgramsTheThreeOptionBytes) {
  WinbondSession session;
  auto chip = session.Put<W78MtpFlash>("W78E58");
  ASSERT_TRUE(session.SelectListed("W78E58"));
  EXPECT_EQ(Options[64], 0xFFFF);
  EXPECT_EQ(Options[65], 0xFFFF);
  session.GridDefaults();
  Load(TestPattern(0x8000, 4));
  ASSERT_EQ(session.Run(kOpWrite), 0);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(session.ui.LastLog(), "78,ff,ff");
  EXPECT_EQ(chip->options, (std::array<uint8_t, 3>{0xFF, 0xFF, 0x78}));
  const Wire wire = Follow(session.sim.trace);
  EXPECT_FALSE(wire.groundReleased);
  EXPECT_TRUE(session.sim.Grounded(20));
  ASSERT_EQ(wire.ceStrobes.size(), 12u);
  // P3.7 is OE here, not A16.
  EXPECT_EQ(wire.ceStrobes[0].address & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(wire.ceStrobes[4].address & 0xFFFF, 0xFFFEu);
  EXPECT_EQ(wire.ceStrobes[8].address & 0xFFFF, 0xFFFDu);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.Run(kOpVerify), 1) << "the lock hides the code";

  Options[65] = 0x5A;  // into 0xFFFD, whose cells are 0xFF: takes
  Options[64] = 0xFF;
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(chip->options[0], 0x5A);
  Options[0] = 0xFF;  // the lock bit cannot come back without an erase
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(ErrorAddress, 0xFFFF);
  EXPECT_EQ(ErrorValue, 0x78);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка записи конфигурации!");
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(WinbondModules, W7851RowTenIsA64KPart) {
  WinbondSession session;
  session.Put<W78MtpFlash>("W78E516B");
  ASSERT_TRUE(session.SelectListed("W78E516B"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0xFFFE);
}

// ---- Erase -------------------------------------------------------------------

// Neither chip gives a status for its erase: a cell that still reads programmed
// afterwards fails the erase at its buffer address (the 4 KB area's too).
TEST(WinbondModules, AnEraseThatLeavesACellProgrammedFails) {
  {
    WinbondSession session;
    auto chip = session.Put<W78BootFlash>("W78E58B+4K");
    chip->bootFaults.misread.push_back({0x321, 0x80});
    ASSERT_TRUE(session.SelectListed("W78E58B+4K"));
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_EQ(ErrorAddress, 0x8321);
    EXPECT_EQ(ErrorValue, 0x7F);
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    WinbondSession session;
    auto chip = session.Put<W78MtpFlash>("W78E58");
    chip->faults.misread.push_back({0x7ABC, 0x01});
    ASSERT_TRUE(session.SelectListed("W78E58"));
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_EQ(ErrorAddress, 0x7ABC);
    EXPECT_EQ(ErrorValue, 0xFE);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// ---- Weak supply -------------------------------------------------------------

// Every operation of every module stops on a weak supply with VPP and VCC off
// and ErrorFlag 1; the high-voltage steps also when the supply sags under VPP.
TEST(WinbondModules, AWeakSupplyLeavesNothingOn) {
  struct Case {
    const char* line;
    const char* part;
    bool mtp;
  };
  for (const Case& c : {Case{"W78E58B+4K", "W78E58B+4K", false}, Case{"W78E51C(LDROM)", "W78E51C", false},
                        Case{"W78E58", "W78E58", true}}) {
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId}) {
      for (bool underVpp : {false, true}) {
        SCOPED_TRACE(std::string(c.line) + " op " + std::to_string(op) + (underVpp ? " under VPP" : ""));
        WinbondSession session;
        if (c.mtp) {
          session.Put<W78MtpFlash>(c.part);
        } else {
          session.Put<W78BootFlash>(c.part);
        }
        ASSERT_TRUE(session.SelectListed(c.line));
        session.GridDefaults();
        (underVpp ? session.sim.weakSupplyUnderVpp : session.sim.weakSupply) = true;
        session.sim.ClearRecord();
        const int32_t result = session.Run(op);
        EXPECT_TRUE(session.PowerIsOff());
        // Without VPP an operation the sag cannot reach runs to its end.
        if (!underVpp || Follow(session.sim.trace).vppRouted) {
          EXPECT_EQ(result, 1);
        }
      }
    }
  }
}

}  // namespace
