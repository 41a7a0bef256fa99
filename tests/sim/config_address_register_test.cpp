// The address-register adapters as the EPROMs and EEPROMs on them see the
// wire: the word by 0x45 (or the byte by port 3), the program strobe, the
// next address by 0x46 (stand-in files) or a port-0 write (pin maps), the
// electrical erase with VPP and A9, page and byte writes of the EEPROMs, the
// protection-off sequence, and the page flash on "at29c040dip32" whose CE
// follows WE while signal 0 is set.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/chips/eeprom_28c.h"
#include "sim/chips/eprom_27e.h"
#include "sim/chips/eprom_27w.h"
#include "sim/chips/flash_29c.h"
#include "sim/chip_catalogue.h"
#include "sim/sim_chip.h"
#include "sim/adapter_bus_wire.h"

namespace {

using namespace adapter_wire;

constexpr int kGnd11And30 = 100;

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

void NextAddress(const Road& road) {
  if (road.pinMap) {
    WritePort(0, 0);
  } else {
    PutCmd1(0x46);
  }
}

struct Eprom {
  const char* wiring;
  const char* part;  // WordEprom part, or an EE-EPROM (8-bit) part
  int vcc, gnd, vpp, erasePin, strobe;
  bool words;
};

// Programs `data` from bus address `start`, one word (byte) per strobe of
// 100 us, as the EPROM modules do.
void ProgramEprom(const Road& road, const Eprom& e, uint32_t start, const std::vector<uint8_t>& data) {
  Address(start);
  Signal(1, 0);
  Signal(2, 0);
  Signal(e.strobe, 1);
  Signal(3, 1);
  SetVppPin(e.vpp);
  size_t step = e.words ? 2 : 1;
  for (size_t i = 0; i < data.size(); i += step) {
    if (e.words) {
      PutCmd3(0x45, data[i], data[i + 1]);
    } else {
      WritePort(3, data[i]);
    }
    Signal(e.strobe, 0);
    PutCmd1(0x19);
    Signal(e.strobe, 1);
    NextAddress(road);
    if (i % 256 == 0) FlushCommands();
  }
  SetVppPin(0);
  FlushCommands();
}

// The electrical erase: VPP and A9 (the second VPP pin) at 14 V, CE low with
// OE high for 100 ms.
void EraseEprom(const Eprom& e) {
  Address(0);
  Signal(2, 1);
  SetVppLevel(14000);
  SetVppPin(e.vpp);
  SetVppPin(uint8_t(e.erasePin | 0x80));
  Signal(3, 1);
  Signal(2, 0);
  PutCmd1(0x1C);
  Signal(2, 1);
  SetVppPin(0);
  SetVppLevel(12000);
  FlushCommands();
}

std::shared_ptr<SimChip> MakeEprom(const Eprom& e) {
  if (const WordEpromDescription* part = FindWordEpromPart(e.part)) return std::make_shared<WordEprom>(*part);
  return std::make_shared<EeEprom27>(*FindEeEpromPart(e.part));
}

// Every EPROM adapter on both roads: (erase,) write from a non-zero start,
// read back, and a stuck bit found at its chip address.
TEST(AddressRegisterTest, EpromRoundTrips) {
  const Eprom cases[] = {
      {"at27c2048dip40", "27C2048", 40, kGnd11And30, 1, 0, 4, true},
      {"at27c2048dip40", "27C1024", 40, kGnd11And30, 1, 0, 4, true},
      {"at27c4096dip40", "W27C4096", 40, kGnd11And30, 1, 31, 2, true},
      {"at27c4096dip40", "27C4096", 40, kGnd11And30, 1, 0, 2, true},
      {"at27c2048p44", "27C2048-PLCC", 42, kGnd11And30, 48, 0, 4, true},
      {"at27c4096p44", "W27C4096-PLCC", 42, 12, 48, 31, 2, true},
      {"m27c160dip42", "27C160", 21, kGnd11And30, 31, 0, 2, true},
      {"m27c160dip42", "27C800", 21, kGnd11And30, 31, 0, 2, true},
      {"m27c322dip42", "27C322", 21, kGnd11And30, 12, 0, 2, true},
      {"m27v320sop44", "27V320", 21, kGnd11And30, 12, 0, 2, true},
      {"w27c512dip28", "W27C512", 34, 20, 28, 30, 2, false},
      {"w27c512dip32", "W27C512", 36, 20, 29, 32, 2, false},
  };
  const uint32_t start = 0x1000;  // bus address: a word address on 16-bit parts
  // The second VPP pin of the erase reaches the socket only from models
  // 3000/3100 with firmware 2.
  const Road erasing[] = {{"2.00", false}};
  for (const Eprom& e : cases) {
    for (const Road& road : e.erasePin ? std::span<const Road>(erasing) : std::span<const Road>(kRoads)) {
      SCOPED_TRACE(std::string(e.wiring) + " " + e.part + " " + road.firmware);
      Session s(road, e.wiring);
      auto chip = MakeEprom(e);
      auto* word = dynamic_cast<WordEprom*>(chip.get());
      auto* ee = dynamic_cast<EeEprom27*>(chip.get());
      // Programmed cells from an earlier use: the erase must clear them.
      if (word) {
        std::fill(word->memory.begin(), word->memory.end(), uint16_t(e.erasePin ? 0x0000 : 0xFFFF));
        word->StickBits(start + 0x13, 0x0400);  // byte 2 * (start + 0x13) + 1, bit 2
      } else {
        std::fill(ee->memory.begin(), ee->memory.end(), uint8_t(0x00));
        ee->faults.StickBits(start + 0x13, 0x04);
      }
      InsertOnAdapterBus(s.sim(), chip, e.wiring);
      bool winbond = e.erasePin != 0;
      SetVppLevel(winbond ? 12000 : 12700);
      PowerUp(e.vcc, e.gnd, 5000);
      if (winbond) EraseEprom(e);
      std::vector<uint8_t> data = Pattern(0x200, 7);
      ProgramEprom(road, e, start, data);
      ReadMode(start);
      std::vector<uint8_t> back = ReadBlocks(8);
      Off();
      s.ExpectNoFaults();
      size_t bad = e.words ? 0x13 * 2 + 1 : 0x13;
      ASSERT_EQ(back.size(), data.size());
      for (size_t i = 0; i < data.size(); ++i) {
        uint8_t expected = i == bad ? uint8_t(data[i] | 0x04) : data[i];
        ASSERT_EQ(back[i], expected) << "byte " << i;
      }
      if (word) {
        EXPECT_EQ(word->erases, winbond ? 1 : 0);
      } else {
        EXPECT_EQ(ee->erases, 1);
      }
    }
  }
}

// The stand-in bitstreams step by 0x46; the pin maps of firmware 5 and later
// do not know it.
TEST(AddressRegisterTest, NextAddressByFirmware) {
  Session s(kRoads[1], "at27c4096dip40");
  PutCmd1(0x46);
  FlushCommands();
  ASSERT_EQ(s.sim().errors.size(), 1u);
  EXPECT_NE(s.sim().errors[0].find("0x46 is not a command of firmware 6"), std::string::npos);
}

struct Eeprom {
  const char* wiring;
  const char* part;
  int vcc;
  uint32_t page;  // 1: byte writes
};

// Pages as X28HC256 writes them: bus codes 1, 2, 3 (the protected load),
// control line 7, then per byte WE high, the byte, WE low, the next address.
void WritePage(uint32_t at, const std::vector<uint8_t>& data) {
  Address(at);
  FlushCommands();
  Bus({1, 2, 3});
  WriteRegister(0x12, 7);
  for (uint8_t b : data) {
    Signal(4, 1);
    WritePort(3, b);
    Signal(4, 0);
    WritePort(0, 0xFF);
  }
  Signal(4, 1);
  for (int i = 0; i < 6; ++i) PutCmd1(0x1A);
  FlushCommands();
}

// Bytes as HN58C1001 writes them: each its own cycle of CE and WE and a wait
// past the part's 10 ms (the Part's one long wait is 30 us short of it).
void WriteBytes(uint32_t at, const std::vector<uint8_t>& data) {
  Address(at);
  for (uint8_t b : data) {
    WriteRegister(0x12, 7);
    WritePort(3, b);
    Signal(2, 0);
    Signal(4, 0);
    Signal(4, 1);
    Signal(2, 1);
    WritePort(0, 0xFF);
    PutCmd1(0x1B);
    PutCmd1(0x1A);
  }
  FlushCommands();
}

TEST(AddressRegisterTest, EepromRoundTrips) {
  const Eeprom cases[] = {
      {"x28hc256p28", "X28HC256", 34, 64},   {"x28hc256p32", "X28HC256", 36, 64},
      {"x28c010dip32", "X28C010", 36, 256},  {"x28c020dip32", "X28C020", 36, 256},
      {"Hn58c1001p28", "HN58C256", 34, 1},   {"hn58c1001dip32", "HN58C1001", 36, 1},
  };
  const uint32_t start = 0x400;
  for (const Road& road : kRoads) {
    for (const Eeprom& e : cases) {
      SCOPED_TRACE(std::string(e.wiring) + " " + e.part + " " + road.firmware);
      Session s(road, e.wiring);
      auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part(e.part));
      chip->faults.stuck.push_back({start + 0x25, 0x10, 0x00});
      chip->SetDataProtected(true);
      InsertOnAdapterBus(s.sim(), chip, e.wiring);
      PowerUp(e.vcc, 20, 5000);
      // Protection off: only the six bus codes.
      Signal(1, 0);
      Signal(3, 1);
      Signal(2, 0);
      Bus({1, 2, 4, 1, 2, 8});
      PutCmd1(0x1B);
      PutCmd1(0x1A);  // the Hitachi parts take 10 ms after the load closes
      FlushCommands();
      EXPECT_FALSE(chip->DataProtected());
      Signal(6, 1);
      Signal(4, 1);
      std::vector<uint8_t> data = Pattern(512, 3);
      if (e.page == 1) {
        WriteBytes(start, std::vector<uint8_t>(data.begin(), data.begin() + 64));
        data.resize(64);
      } else {
        for (uint32_t p = 0; p < data.size(); p += e.page) {
          WritePage(start + p, std::vector<uint8_t>(data.begin() + p, data.begin() + p + e.page));
        }
      }
      Signal(3, 0);
      Signal(2, 1);
      ReadMode(start);
      Signal(4, 1);
      std::vector<uint8_t> back = ReadBlocks(8);
      Off();
      s.ExpectNoFaults();
      for (size_t i = 0; i < data.size(); ++i) {
        uint8_t expected = i == 0x25 ? uint8_t(data[i] & ~0x10) : data[i];
        ASSERT_EQ(back[i], expected) << "byte " << i;
      }
      // The page writes (AA 55 A0 first) leave the chip protected again.
      EXPECT_EQ(chip->DataProtected(), e.page != 1);
    }
  }
}

// W29C_V3's placement on firmware 6: the 29C040 on "at29c040dip32" by its pin
// map, chip erase by codes 1, 2, 4, 1, 2, 5 and pages with CE strobed by WE
// (signal 0), each byte's next address by a port-0 write.
TEST(AddressRegisterTest, PageFlashWithCeFollowingWe) {
  Session s(kRoads[1], "at29c040dip32");
  auto chip = MakeSimChipByName("29C040");
  auto* flash = dynamic_cast<Flash29C*>(chip.get());
  ASSERT_NE(flash, nullptr);
  std::fill(flash->memory.begin(), flash->memory.end(), uint8_t(0x00));
  InsertOnAdapterBus(s.sim(), chip, "at29c040dip32");
  PowerUp(36, 20, 5000);
  Signal(1, 0);
  Signal(3, 1);
  Signal(2, 0);
  Bus({1, 2, 4, 1, 2, 5});
  for (int i = 0; i < 30; ++i) PutCmd1(0x1A);
  FlushCommands();
  const uint32_t sector = flash->description().pageSize;
  std::vector<uint8_t> data = Pattern(2 * sector, 11);
  Signal(1, 0);
  Signal(3, 1);
  Signal(2, 1);
  Signal(0, 1);
  for (uint32_t p = 0; p < data.size(); p += sector) {
    WritePage(0x2000 + p, std::vector<uint8_t>(data.begin() + p, data.begin() + p + sector));
    PutCmd1(0x1B);
  }
  Signal(2, 1);
  Signal(3, 0);
  Signal(0, 0);
  ReadMode(0x2000);
  std::vector<uint8_t> back = ReadBlocks(uint8_t(data.size() / 64));
  ReadMode(0);
  std::vector<uint8_t> blank = ReadBlocks(8);
  Off();
  s.ExpectNoFaults();
  EXPECT_EQ(back, data);
  EXPECT_EQ(blank, std::vector<uint8_t>(512, 0xFF));
}

// W29C_V3's 42-pin row on "mx1615dip42" (a part without WE): with signal 0
// set, signal 4 strobes CE.
TEST(AddressRegisterTest, CeFollowsSignalFourOnThePartWithoutWe) {
  Session s(kRoads[1], "mx1615dip42");
  const int ce = FindAdapterBusWiring("mx1615dip42")->ce;
  Signal(2, 1);
  Signal(0, 1);
  Signal(4, 0);
  FlushCommands();
  EXPECT_EQ(s.sim().pins[ce].driven, 0);
  Signal(4, 1);
  FlushCommands();
  EXPECT_EQ(s.sim().pins[ce].driven, 1);
  Signal(0, 0);
  Signal(4, 0);
  FlushCommands();
  EXPECT_EQ(s.sim().pins[ce].driven, 1);
  s.ExpectNoFaults();
}

// Every socket pin a row's contact mask tests meets a pin of the row's part.
TEST(AddressRegisterTest, ContactMasksMeetThePartsPins) {
  struct Case {
    const char* wiring;
    const char* part;
    std::vector<std::pair<int, int>> mask;
  };
  const Case cases[] = {
      {"m27c160dip42", "27C160", {{1, 41}, {48, 48}}},
      {"m27c322dip42", "27C322", {{1, 41}, {48, 48}}},
      {"m27v320sop44", "27V320", {{1, 41}, {48, 48}}},
      {"at27c2048dip40", "27C2048", {{1, 40}}},
      {"at27c2048p44", "27C2048-PLCC", {{1, 40}}},
      {"at27c4096dip40", "W27C4096", {{1, 40}}},
      {"at27c4096p44", "W27C4096-PLCC", {{1, 40}}},
      {"w27c512dip28", "W27C512", {{7, 34}}},
      {"w27c512dip32", "W27C512", {{6, 15}, {17, 20}, {22, 29}, {31, 36}}},
      {"x28hc256p28", "X28HC256", {{7, 34}}},
      {"x28hc256p32", "X28HC256", {{8, 15}, {17, 20}, {22, 26}, {28, 28}, {31, 33}}},
      {"x28c010dip32", "X28C010", {{6, 33}, {35, 36}}},
      {"x28c020dip32", "X28C020", {{6, 36}}},
      {"hn58c1001dip32", "HN58C1001", {{6, 33}, {35, 36}}},
  };
  for (const Case& c : cases) {
    SimProgrammer sim;
    InsertOnAdapterBus(sim, MakeSimChipByName(c.part), c.wiring);
    for (auto [from, to] : c.mask) {
      for (int pin = from; pin <= to; ++pin) {
        EXPECT_TRUE(sim.chipPins >> (pin - 1) & 1) << c.wiring << " socket " << pin;
      }
    }
  }
}

}  // namespace
