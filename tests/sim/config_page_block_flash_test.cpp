// The page-mode and block-erase adapter wirings as a part on them sees the
// wire: a page from the upload (0x4F 0x17) or loaded byte by byte through the
// ports, 0x47/0x48 programs polled to the end, 0x44 recorded only, and each
// loaded either from its stand-in file (firmware 4) or from its pin map
// (firmware 6).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chips/flash_29w.h"
#include "sim/chips/flash_and.h"
#include "sim/chips/flash_status.h"
#include "sim/config_adapter_bus.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

constexpr int kGnd11And30 = 100;

void Signal(int n, int level) { WritePort(2, uint8_t(level ? n | 0x80 : n)); }
void Address(uint32_t a) {
  WriteRegister(0x15, uint8_t(a));
  WriteRegister(0x16, uint8_t(a >> 8));
  WriteRegister(0x17, uint8_t(a >> 16));
}
void Bus(std::initializer_list<int> codes) {
  for (int code : codes) {
    WritePort(2, uint8_t(code * 16 + 7));
    SetControlLine(4);
    ClearControlLine(4);
  }
}
void CommandMode() {
  Signal(1, 0);
  Signal(3, 1);
  Signal(2, 0);
}
void ReadMode(uint32_t a) {
  Signal(1, 1);
  Signal(3, 0);
  Signal(2, 0);
  Address(a);
}
std::vector<uint8_t> ReadBlocks(uint8_t n) {
  PutCmd2(0x41, n);
  FlushCommands();
  std::vector<uint8_t> block(size_t(n) * 64);
  ReceiveBulk(block.data(), uint32_t(block.size()));
  return block;
}
// One command cycle as the block-erase modules make it: the word on the data
// lines, a pulse of signal 4.
void Cycle(uint32_t a, uint8_t command) {
  Address(a);
  PutCmd3(0x45, command, 0);
  Signal(4, 0);
  Signal(4, 1);
}
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 29 + seed + (i >> 7));
  return data;
}
// The status byte, read until it says ready or `polls` reads have passed,
// each after `waits` of the wait command `wait`.
uint8_t PollStatus(int polls, uint8_t wait, int waits) {
  uint8_t status = 0;
  for (int poll = 0; poll < polls && !(status & 0x80); ++poll) {
    for (int w = 0; w < waits; ++w) PutCmd1(wait);
    Signal(1, 1);
    Signal(3, 0);
    PutCmd1(0x03);
    uint8_t reply[64] = {};
    ReadReply64(reply);
    status = reply[0];
    Signal(1, 0);
    Signal(3, 1);
  }
  return status;
}

struct Road {
  const char* firmware;
  bool pinMap;
};
const Road kRoads[] = {{"4.00", false}, {"6.00", true}};

class PageBlockFlashTest : public testing::Test {
 protected:
  void Open(const Road& road, const std::string& wiring) {
    if (!scope) saved_ = ProgramFolder;
    scope.reset();
    scope = std::make_unique<SimLinkScope>(3000, road.firmware);
    scope->Assume(3000, road.firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    if (road.pinMap) {
      LoadPinMap(AdapterBusPinMapText(*FindAdapterBusWiring(wiring)));
    } else {
      LoadFpgaBitstream(wiring + ".bit");
    }
    FlushCommands();
    ASSERT_EQ(scope->sim.ConfigurationName(), wiring);
  }
  void TearDown() override {
    if (scope) ProgramFolder = saved_;
  }
  void PowerUp(int vccPin, int gndPin, int mv) {
    SetVccLevel(mv);
    SetGndPin(gndPin);
    SetVccPin(vccPin);
    PutCmd1(0x1B);
    for (int n : {2, 4, 3, 5}) Signal(n, 1);
    Address(0);
    Signal(1, 1);
    Signal(3, 0);
    FlushCommands();
    ASSERT_TRUE(CheckPower());
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void ExpectNoFaults() {
    EXPECT_TRUE(scope->sim.errors.empty()) << scope->sim.errors.front();
  }

  std::unique_ptr<SimLinkScope> scope;
  std::string saved_;
};

// MX29F1610 in byte mode on "mx1611sop44": identification, chip erase, two
// pages from a non-zero start (uploaded on firmware 6, loaded through the
// ports on firmware 4), read back, and a stuck bit that fails its page.
TEST_F(PageBlockFlashTest, PageModeRoundTripOnBothRoads) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.firmware);
    Open(road, "mx1611sop44");
    auto chip = std::make_shared<Flash29w>(WideFlashPart("MX29F1610"));
    std::fill(chip->memory.begin(), chip->memory.end(), uint8_t(0x00));
    chip->faults.StickBits(0x1FF, 0x10);
    InsertOnAdapterBus(scope->sim, chip, "mx1611sop44");
    PowerUp(21, kGnd11And30, 5000);

    CommandMode();
    Bus({1, 2, 7});
    ReadMode(0);
    std::vector<uint8_t> id = ReadBlocks(8);
    EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 4), (std::vector<uint8_t>{0xC2, 0xC2, 0xF1, 0xF1}));
    CommandMode();
    Bus({8});  // reset to the array

    Bus({1, 2, 4, 1, 2, 5});
    for (int i = 0; i < 170; ++i) PutCmd1(0x1C);  // 16 sectors of 1 s
    FlushCommands();
    ReadMode(0x1F0000);
    EXPECT_EQ(ReadBlocks(0x80), std::vector<uint8_t>(8192, 0xFF));

    const uint32_t start = 0x100;
    std::vector<uint8_t> data = Pattern(256, 7);
    CommandMode();
    for (uint32_t page = start / 128; page < (start + data.size()) / 128; ++page) {
      const uint8_t* bytes = data.data() + (page * 128 - start);
      Signal(4, 1);
      if (road.pinMap) {
        UploadBlock(bytes, 128);
        Bus({1, 2, 3});
        PutCmd4(0x4F, 0x17, uint8_t(page >> 8), uint8_t(page));
      } else {
        Address(page * 128);
        Bus({1, 2, 3});
        WritePort(2, 7);
        for (int i = 0; i < 128; ++i) {
          Signal(4, 1);
          WritePort(3, bytes[i]);
          Signal(4, 0);
          WritePort(0, 0xFF);
        }
        Signal(4, 1);
      }
      for (int w = 0; w < 10; ++w) PutCmd1(0x1A);
      FlushCommands();
    }
    Off();  // the failed second page leaves DQ5 standing until a reset
    PowerUp(21, kGnd11And30, 5000);
    ReadMode(start);
    std::vector<uint8_t> back = ReadBlocks(4);
    for (size_t i = 0; i < data.size(); ++i) {
      uint8_t want = i == 0xFF ? uint8_t(data[i] | 0x10) : data[i];
      ASSERT_EQ(back[i], want) << "at " << start + i;
    }
    EXPECT_EQ(chip->memory[start - 1], 0xFF);
    EXPECT_EQ(chip->memory[start + data.size()], 0xFF);
    Off();
    ExpectNoFaults();
  }
}

// MX29F1615 in the DIP42 on firmware 4: the part writes on CE with 10 V on
// VPP; a selected sequence runs on the CE pulse, the page's words follow
// through ports 3 and 4 with port 1 stepping the address.
TEST_F(PageBlockFlashTest, DipPageModePartWritesOnCe) {
  Open(kRoads[0], "mx1615dip42");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("MX29F1615"));
  InsertOnAdapterBus(scope->sim, chip, "mx1615dip42");
  SetVppLevel(10000);
  PowerUp(21, kGnd11And30, 5000);
  auto sequence = [](std::initializer_list<int> codes) {
    for (int code : codes) {
      WritePort(2, uint8_t(code * 16 + 7));
      Signal(2, 0);
      Signal(2, 1);
    }
  };
  Signal(1, 0);
  Signal(3, 1);
  Signal(2, 1);
  sequence({1, 2, 7});
  Signal(2, 0);
  Signal(3, 0);
  Signal(1, 1);
  Address(0);
  std::vector<uint8_t> id = ReadBlocks(8);
  EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 4), (std::vector<uint8_t>{0xC2, 0x00, 0x6B, 0x00}));

  Signal(2, 1);
  Signal(1, 0);
  Signal(3, 1);
  SetVppPin(31);
  Address(0);
  PutCmd3(0x45, 0xF0, 0);  // a plain CE cycle: back to the array
  Signal(2, 0);
  Signal(2, 1);
  std::vector<uint8_t> data = Pattern(128, 3);
  Address(0x40);  // words: the page at byte 0x80
  sequence({1, 2, 3});
  WritePort(2, 7);
  for (size_t i = 0; i < data.size(); i += 2) {
    Signal(2, 0);
    WritePort(3, data[i]);
    WritePort(4, data[i + 1]);
    Signal(2, 1);
    WritePort(1, 0xFF);
  }
  for (int w = 0; w < 10; ++w) PutCmd1(0x1A);
  SetVppPin(0);
  FlushCommands();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin() + 0x80));
  EXPECT_EQ(chip->memory[0x7F], 0xFF);
  Off();
  ExpectNoFaults();
}

struct BlockCase {
  const char* wiring;
  const char* part;
  int vcc, gnd, vccMv, vpp;
  bool words;
  uint8_t refusedStatus;  // error bits of a program into the locked block
  uint32_t block;  // a block's byte address
  std::vector<uint8_t> id;
};

// The 16-bit C3 part on "intel48tsop16" and the 28F001BX on "p28f001bxdip32",
// on both roads: identification, unlock (C3), block erase polled by status,
// 0x47 and 0x48 programs from a non-zero start, read back, a locked block
// refused, and a stuck bit left standing at its address.
TEST_F(PageBlockFlashTest, BlockEraseRoundTripOnBothRoads) {
  const BlockCase cases[] = {
      {"intel48tsop16", "28F160C3B", 21, kGnd11And30, 3300, 45, true, 0x12, 0x10000, {0x89, 0x00, 0xC3, 0x88}},
      {"p28f001bxdip32", "28F001BX-T", 36, 20, 5000, 5, false, 0x10, 0x0, {0x89, 0x94, 0x89, 0x94}},
  };
  for (const BlockCase& c : cases) {
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(c.part) + " " + road.firmware);
      Open(road, c.wiring);
      std::shared_ptr<SimChip> chip;
      std::vector<uint8_t>* memory = nullptr;
      StatusFlashCore* core = nullptr;
      if (c.words) {
        auto block = std::make_shared<BlockEraseFlash>(BlockEraseFlashPart(c.part));
        block->faults.StickBits(c.block + 0x1F, 0x01);
        memory = &block->memory;
        core = &block->core;
        chip = block;
      } else {
        auto boot = std::make_shared<BootBlockFlash>(Flash28F001BX(true));
        boot->faults.StickBits(c.block + 0x1F, 0x01);
        memory = &boot->memory;
        core = &boot->core;
        chip = boot;
      }
      std::fill(memory->begin(), memory->end(), uint8_t(0x00));
      InsertOnAdapterBus(scope->sim, chip, c.wiring);
      const uint32_t unit = c.words ? 2 : 1;
      SetVppLevel(12000);
      PowerUp(c.vcc, c.gnd, c.vccMv);
      PutCmd2(0x44, 6);

      CommandMode();
      Cycle(0, 0x90);
      ReadMode(0);
      std::vector<uint8_t> id = ReadBlocks(8);
      EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 4), c.id);

      SetVppPin(uint8_t(c.vpp));
      CommandMode();
      if (c.words) {
        EXPECT_EQ(core->LockState(core->BlockOf(c.block)), 1);  // locked from power-up
        Cycle(c.block / unit, 0x60);
        Cycle(c.block / unit, 0xD0);
      }
      Cycle(c.block / unit, 0x20);
      Cycle(c.block / unit, 0xD0);
      Cycle(c.block / unit, 0x70);
      EXPECT_EQ(PollStatus(100, 0x1B, 25), 0x80);

      const uint32_t start = c.block + 0x10;
      std::vector<uint8_t> data = Pattern(0x20, 9);
      Address(start / unit);
      for (size_t i = 0; i < data.size(); i += unit) {
        if (c.words) {
          PutCmd3(0x47, data[i], data[i + 1]);
        } else {
          PutCmd2(0x48, data[i]);
        }
        PutCmd1(0x00);
        PutCmd1(0x00);
      }
      FlushCommands();
      // A block still locked (C3) or the boot block (28F001BX) refuses.
      const uint32_t locked = c.words ? 0 : 0x1E000;
      Cycle(0, 0x50);
      Address(locked / unit);
      PutCmd3(0x47, 0x00, 0x00);
      FlushCommands();
      EXPECT_EQ(core->Status() & 0x3A, c.refusedStatus);
      EXPECT_EQ((*memory)[locked], 0x00);  // as it was
      Cycle(0, 0x50);
      Cycle(0, 0xFF);
      ReadMode(start / unit);
      std::vector<uint8_t> back = ReadBlocks(1);
      for (size_t i = 0; i < data.size(); ++i) {
        uint8_t want = i == 0x0F ? uint8_t(data[i] | 0x01) : data[i];
        ASSERT_EQ(back[i], want) << "at " << start + i;
      }
      EXPECT_EQ((*memory)[start - 1], 0xFF);
      Off();
      ExpectNoFaults();
      EXPECT_FALSE(scope->sim.TraceWith("program time 6").empty());
    }
  }
}

// Every wiring's pin map names it alone (the two 32-pin names of the same
// wiring and kind excepted), and the new wirings carry the part they are for.
TEST_F(PageBlockFlashTest, EachPinMapLoadsItsOwnWiring) {
  for (const AdapterBusWiring& w : AdapterBusWirings()) {
    PinMapRecord record;
    ASSERT_TRUE(ParsePinMap(AdapterBusPinMapText(w), record)) << w.name;
    std::array<uint8_t, kPinMapBytes> blocks = PinMapBlocks(record);
    // A wiring of the same map must be its twin: the same decoder and row.
    const AdapterBusWiring* found =
        FindAdapterBusWiring(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())));
    ASSERT_NE(found, nullptr) << w.name;
    EXPECT_EQ(found->kind, w.kind) << w.name << " loads " << found->name;
    EXPECT_EQ(found->commandRow, w.commandRow) << w.name << " loads " << found->name;
    EXPECT_EQ(found->heldLow, w.heldLow) << w.name << " loads " << found->name;
  }
  struct Placed {
    const char* wiring;
    std::shared_ptr<SimChip> chip;
  };
  const Placed placed[] = {
      {"intel40ts08", std::make_shared<BlockEraseFlash>(BlockEraseFlashPart("28F016B3T"))},
      {"intel44sop", std::make_shared<BlockEraseFlash>(BlockEraseFlashPart("28F800B5B"))},
      {"mx1611sop44", std::make_shared<Flash29w>(WideFlashPart("MX29F1611"))},
  };
  for (const Placed& p : placed) {
    EXPECT_EQ(p.chip->PinCount(), AdapterBusChipPins(p.wiring)->pinCount) << p.wiring;
  }
}

// The AND flash on each of its adapters (VCC 34, ground 31, 3.3 V), through
// the adapter's own cycles: identification on the adapter's unlock pair, the
// chip erase of its command table polled through the status, 0x47 programs
// from a non-zero start, read back with a cell that reads wrong found at its
// address; a pin map carries the same wiring.
TEST_F(PageBlockFlashTest, AndFlashRoundTripOnItsAdapters) {
  struct Case {
    const char* wiring;
    Road road;
    uint32_t u1, u2;
  };
  for (const Case& c : {Case{"tsop29cmd2aa", kRoads[0], 0x555, 0x2AA}, Case{"tsop29cmd2aaa", kRoads[0], 0x5555, 0x2AAA},
                        Case{"mx44sop02", kRoads[0], 0x5555, 0x2AAA}, Case{"mbm44sop08", kRoads[1], 0x5555, 0x2AAA}}) {
    SCOPED_TRACE(std::string(c.wiring) + " " + c.road.firmware);
    Open(c.road, c.wiring);
    auto chip = std::make_shared<AndFlash>(FlashHN29V25611(), *AdapterBusChipPins(c.wiring));
    chip->Plant(0x80, 0x00);
    chip->faults.CorruptRead(0x91, 0x04);
    InsertOnAdapterBus(scope->sim, chip, c.wiring);
    PowerUp(34, 31, 3300);
    CommandMode();
    Cycle(c.u1, 0xAA);
    Cycle(c.u2, 0x55);
    Cycle(c.u1, 0x90);
    FlushCommands();
    ReadMode(0);
    std::vector<uint8_t> id = ReadBlocks(8);
    EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 4), (std::vector<uint8_t>{0x07, 0x00, 0x25, 0x00}));

    CommandMode();
    Cycle(0, 0xF0);
    Bus({1, 2, 4, 1, 2, 5, 6});  // chip erase, then the status
    EXPECT_EQ(PollStatus(60, 0x1C, 1), 0x80);

    const uint32_t start = 0x80;
    std::vector<uint8_t> data = Pattern(0x40, 3);
    Address(start / 2);
    for (size_t i = 0; i < data.size(); i += 2) PutCmd3(0x47, data[i], data[i + 1]);
    FlushCommands();
    EXPECT_EQ(chip->Status(), 0x80);
    Cycle(0, 0xFF);
    ReadMode(0);
    std::vector<uint8_t> back = ReadBlocks(4);
    for (size_t i = 0; i < back.size(); ++i) {
      uint8_t want = i < start || i >= start + data.size() ? 0xFF : data[i - start];
      if (i == 0x91) want ^= 0x04;
      ASSERT_EQ(back[i], want) << "at " << i;
    }
    Off();
    ExpectNoFaults();
  }
}

}  // namespace
