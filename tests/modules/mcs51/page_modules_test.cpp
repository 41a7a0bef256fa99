// The T89C51RD2, AT89C51RD2 and T89C51RC2 modules against the page-method
// model of the P89C51RA2..RD2 in the socket and on the 44-pin adapter, through
// the shipped device lines: round trips, the pages and blocks on the wire, the
// status page and the HSB in the model's cells, lock bits that hide the code,
// planted differences found at their address, and weak supplies.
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
#include "sim/chips/p89_page.h"

namespace {

class PageSession : public Mcs51Session {
 public:
  using Mcs51Session::Mcs51Session;

  std::shared_ptr<P89PageFlash> InsertPage(const std::string& part, bool onAdapter = false) {
    const P89PagePart* found = FindP89PagePart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<P89PageFlash>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (onAdapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }
};

// What the wire showed: the address on the pins at each page program (PROG low
// over a long wait with the page-program pattern) and at each 256-byte block,
// and the PROG pulses in the prefix pattern.
struct WireAddresses {
  std::vector<uint32_t> pages;
  std::vector<uint32_t> blocks;
  size_t prefixStrobes = 0;
};

WireAddresses AddressesOnTheWire(const std::vector<std::string>& trace) {
  std::array<int, 49> level{};
  uint32_t low = 0;
  WireAddresses seen;
  auto address = [&] {
    uint32_t a = low;
    for (int bit = 8; bit <= 13; ++bit) a |= uint32_t(level[size_t(21 + bit - 8)]) << bit;
    return a | uint32_t(level[14]) << 14 | uint32_t(level[15]) << 15;
  };
  auto pattern = [&] {
    std::string p;
    for (int pin : {27, 28, 16, 17, 13}) p += level[size_t(pin)] != 0 ? 'H' : 'L';
    return p;
  };
  for (const std::string& line : trace) {
    int pin = 0;
    char what[8] = {};
    unsigned value = 0;
    if (std::sscanf(line.c_str(), "pin %d %7s", &pin, what) == 2 && pin > 0 && pin <= 48) {
      level[size_t(pin)] = std::string(what) == "high" ? 1 : 0;
      if (pin == 30 && level[30] == 0 && pattern() == "HLHLL") ++seen.prefixStrobes;
    } else if (std::sscanf(line.c_str(), "port 0 = 0x%x", &value) == 1) {
      low = value;
    } else if (line == "wait long" && level[30] == 0 && pattern() == "LHHHL") {
      if (seen.pages.empty() || seen.pages.back() != address()) seen.pages.push_back(address());
    } else if (line == "block read 256") {
      seen.blocks.push_back(address());
    }
  }
  return seen;
}

// Bulk writes that hold a program strobe (PROG low, then the long wait), and
// how many each holds.
std::vector<size_t> ProgramStrobesPerWrite(const std::vector<std::vector<uint8_t>>& writes) {
  const uint8_t strobe[] = {0x09, 30, 0x1B};
  std::vector<size_t> counts;
  for (const auto& w : writes) {
    size_t n = 0;
    for (auto it = w.begin(); (it = std::search(it, w.end(), std::begin(strobe), std::end(strobe))) != w.end(); ++it)
      ++n;
    if (n > 0) counts.push_back(n);
  }
  return counts;
}

struct Row {
  const char* name;  // shown name in the device list, without the package marker
  const char* part;
  uint32_t size;
  int programStrobes;
  bool strobeReads;
};
const Row kRows[] = {
    {"P89C51RA2(page)", "P89C51RA2", 0x2000, 1, false},
    {"P89C51RD2(page)", "P89C51RD2", 0x10000, 1, false},
    {"P89C51RA2(page-strobe)", "P89C51RA2", 0x2000, 2, true},
    {"P89C51RD2(page-strobe)", "P89C51RD2", 0x10000, 2, true},
    {"P89C51RC2(page-32K)", "P89C51RC2", 0x8000, 1, false},
};

std::string Placed(const std::string& name, bool onAdapter) {
  if (!onAdapter) return name;
  const size_t bracket = name.find('(');
  return name.substr(0, bracket) + "*P44" + name.substr(bracket);
}

// Erase, blank check, write, verify, read back into a cleared buffer; one
// prefix and one bulk write per page; blank check of the written chip fails at
// its first written byte.
void RoundTripEachRow(const std::string& firmware, bool onAdapter, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " on firmware " + firmware + (onAdapter ? " on the adapter" : ""));
    PageSession session(firmware);
    auto chip = session.InsertPage(r.part, onAdapter);
    ASSERT_NE(chip, nullptr);
    std::fill(chip->code.begin(), chip->code.begin() + 0x100, 0x00);
    ASSERT_TRUE(session.SelectListed(Placed(r.name, onAdapter)));
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]), r.size - 1);

    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(std::all_of(chip->code.begin(), chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    const std::vector<uint8_t> data = TestPattern(r.size, r.size + 11);
    Load(data);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->code, data);
    const size_t pages = r.size / 128;
    EXPECT_EQ(ProgramStrobesPerWrite(session.sim.writes), std::vector<size_t>(pages, size_t(r.programStrobes)));
    const WireAddresses written = AddressesOnTheWire(session.sim.trace);
    EXPECT_EQ(written.prefixStrobes, 2u) << "one prefix, 0x55 and 0xAA";
    ASSERT_EQ(written.pages.size(), pages);
    // The 32 KB module holds P3.5 (A15) high, a line the part ignores.
    for (size_t k = 0; k < pages; ++k) EXPECT_EQ(written.pages[k] & (r.size - 1), k * 128) << k;

    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, r.size + 1);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[r.size], 0) << "nothing past the chip";
    // One 64-byte reply more: the supply check's.
    if (r.strobeReads) {
      EXPECT_EQ(Count(session.sim.trace, "reply 64"), r.size / 64 + 1);
    } else {
      EXPECT_EQ(Count(session.sim.trace, "reply 64"), 1u);
      const WireAddresses read = AddressesOnTheWire(session.sim.trace);
      ASSERT_EQ(read.blocks.size(), r.size / 256);
      EXPECT_EQ(read.blocks.back() & (r.size - 1), r.size - 256);
    }

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(PageModules, EachRowRoundTripsInTheSocketOnConfigurationFiles) {
  RoundTripEachRow("4.00", false, {kRows[0], kRows[1], kRows[2], kRows[3], kRows[4]});
}

// On the adapter the 8 KB and 32 KB parts say what the 64 KB ones would.
TEST(PageModules, EachModuleRoundTripsOnTheAdapterOnPinMaps) {
  RoundTripEachRow("6.00", true, {kRows[0], kRows[2], kRows[4]});
}

// The P89C51RA2's last page starts at 0x1F80 and its last block at 0x1F00.
TEST(PageModules, TheRA2sLastPageAndBlockAreWhereTheChipEnds) {
  PageSession session;
  session.InsertPage("P89C51RA2");
  ASSERT_TRUE(session.SelectListed("P89C51RA2(page)"));
  Load(TestPattern(0x2000, 5));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(AddressesOnTheWire(session.sim.trace).pages.back(), 0x1F80u);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(AddressesOnTheWire(session.sim.trace).blocks.back(), 0x1F00u);
}

// A cell that will not take its byte fails the write there with the chip's
// byte: the write reads its pages back. A difference planted after a good
// write is found by verify and by the blank check at 0x1234, in each module.
TEST(PageModules, DifferencesAreReportedAtTheirAddressWithTheChipsByte) {
  for (const Row& r : {kRows[1], kRows[3], kRows[4]}) {
    SCOPED_TRACE(r.name);
    PageSession session;
    auto chip = session.InsertPage(r.part);
    ASSERT_TRUE(session.SelectListed(r.name));
    std::vector<uint8_t> data = TestPattern(r.size, 3);
    data[0x0123] = 0xF3;
    Load(data);
    chip->faults.stuck.push_back({0x0123, 0x04, 0x04});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, 0x0123);
    EXPECT_EQ(ErrorValue, 0xF7);
    EXPECT_TRUE(session.PowerIsOff());

    chip = session.InsertPage(r.part);
    data[0x1234] = 0x12;
    Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    chip->code[0x1234] = 0x5A;
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 0x1234);
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());

    std::fill(chip->code.begin(), chip->code.end(), 0xFF);
    chip->code[0x1234] = 0x5A;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, 0x1234);
    EXPECT_EQ(ErrorValue, 0x5A);
  }
}

// The strobe reads give the bytes one 256-byte read gives.
TEST(PageModules, StrobeReadsGiveTheBytesOfBlockReads) {
  PageSession session;
  auto chip = session.InsertPage("P89C51RD2");
  const std::vector<uint8_t> data = TestPattern(0x10000, 9);
  std::copy(data.begin(), data.end(), chip->code.begin());
  ASSERT_TRUE(session.SelectListed("P89C51RD2(page)"));
  std::memset(CodeBuffer, 0, 0x10000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  const std::vector<uint8_t> byBlocks(CodeBuffer, CodeBuffer + 0x10000);
  ASSERT_TRUE(session.SelectListed("P89C51RD2(page-strobe)"));
  std::memset(CodeBuffer, 0, 0x10000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(byBlocks.begin(), byBlocks.end(), CodeBuffer));
  EXPECT_EQ(byBlocks, data);
}

// Status page writes keep the chip's own bytes 6 to 127; the HSB takes the
// grid; the configuration read fills Options and logs the block.
TEST(PageModules, TheStatusPageAndTheHsbReachTheModelsBlock) {
  struct Case {
    const char* name;
    const char* hsbName;
  };
  for (const Case& c : {Case{"P89C51RD2(page)", "HSB"}, Case{"P89C51RD2(page-strobe)", "Config"}}) {
    SCOPED_TRACE(c.name);
    PageSession session;
    auto chip = session.InsertPage("P89C51RD2");
    for (size_t i = 6; i < chip->statusPage.size(); ++i) chip->statusPage[i] = uint8_t(i * 7 + 1);
    const auto before = chip->statusPage;
    ASSERT_TRUE(session.SelectListed(c.name));
    Options[64] = 0;
    Options[65] = 0xFC;
    Options[0] = int32_t(0xFFFFFFFF);
    Options[66] = 0xFF;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    const uint8_t head[] = {0x00, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), chip->statusPage.begin()));
    // The signature reads over bytes 0x30, 0x31, 0x60 and 0x61: what lies
    // under it is no one's to see.
    for (size_t i = 6; i < before.size(); ++i) {
      if (i != 0x30 && i != 0x31 && i != 0x60 && i != 0x61) {
        EXPECT_EQ(chip->statusPage[i], before[i]) << i;
      }
    }

    Options[0] = int32_t(0xFFFFFFFF & ~0x40u);  // BLJB cleared
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(chip->Hsb(), 0xBF);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"HSB=bf OK"});

    chip->statusPage[0] = 0x12;
    chip->statusPage[1] = 0x34;
    chip->statusPage[5] = 0x56;
    Options[0] = Options[64] = Options[65] = Options[66] = 0;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(Options[64], 0x12);
    EXPECT_EQ(Options[65], 0x34);
    EXPECT_EQ(Options[0], 0xBF);
    EXPECT_EQ(Options[66], 0x56);
    const P89PagePart& part = *FindP89PagePart("P89C51RD2");
    char line[96];
    std::snprintf(line, sizeof line, "BSB=12,BSV=34,%s=bf,SSB=56; ID=%02x,%02x,%02x", c.hsbName, part.signature[0],
                  part.signature[1], part.signature[2]);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{line});
  }
}

// A status write the chip does not take is a failure, not "OK".
TEST(PageModules, AStatusWriteTheChipDidNotTakeFails) {
  for (const char* name : {"P89C51RD2(page)", "P89C51RD2(page-strobe)", "P89C51RC2(page-32K)"}) {
    SCOPED_TRACE(name);
    PageSession session;
    auto chip = session.InsertPage(std::string(name).substr(0, 9));
    ASSERT_TRUE(session.SelectListed(name));
    Options[0] = 0xFC;
    chip->statusWritesLost = 2;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка записи конфигурации!"});
    EXPECT_EQ(chip->Hsb(), 0xFF);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// What the erase leaves in the HSB: 0x7F after the first module's erase and
// the 32 KB module's, the HSB as it was after the strobe module's.
TEST(PageModules, EraseLeavesTheHsbAsEachModuleWrites) {
  struct Case {
    const char* name;
    const char* part;
    uint8_t hsb;
  };
  for (const Case& c : {Case{"P89C51RD2(page)", "P89C51RD2", 0x7F}, Case{"P89C51RD2(page-strobe)", "P89C51RD2", 0xBF},
                        Case{"P89C51RC2(page-32K)", "P89C51RC2", 0x7F}}) {
    SCOPED_TRACE(c.name);
    PageSession session;
    auto chip = session.InsertPage(c.part);
    chip->statusPage[4] = 0xBF;
    chip->code[0x10] = 0x00;
    ASSERT_TRUE(session.SelectListed(c.name));
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->Hsb(), c.hsb);
    EXPECT_EQ(chip->code[0x10], 0xFF);
  }
}

// The 32 KB module: protect sets every lock bit and the code then reads as
// locked; a configuration write on a fresh selection keeps the chip's HSB and
// SSB (no lock the operator did not ask for), and after a configuration read
// it writes back what was read.
TEST(PageModules, The32KModuleLocksOnlyWhenAskedTo) {
  PageSession session;
  auto chip = session.InsertPage("P89C51RC2");
  ASSERT_TRUE(session.SelectListed("P89C51RC2(page-32K)"));
  EXPECT_EQ(session.Run(kOpErase), 0);
  ASSERT_EQ(chip->Hsb(), 0x7F);
  chip->statusPage[5] = 0xF3;
  Options[0] = Options[66] = 0;  // what Options hold in a fresh program
  Options[64] = 0x00;
  Options[65] = 0xFC;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->Hsb(), 0x7F);
  EXPECT_EQ(chip->statusPage[5], 0xF3);
  EXPECT_EQ(chip->statusPage[1], 0xFC);

  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x7F);
  Options[65] = 0xF0;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->Hsb(), 0x7F);
  EXPECT_EQ(chip->statusPage[5], 0xF3);
  EXPECT_EQ(chip->statusPage[1], 0xF0);

  const std::vector<uint8_t> data = TestPattern(0x8000, 4);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  Options[0] = 0xFF;  // protect reads no option
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(chip->Hsb(), 0x00);
  // The locked chip reads 0xFF: the read asks the HSB and fails, not done.
  std::memset(CodeBuffer, 0, 0x8000);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 0x8000, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"});
  EXPECT_EQ(ErrorValue, 0x00) << "the HSB as read";
  EXPECT_EQ(chip->code, data);
}

// The signature: three bytes kept, four logged.
TEST(PageModules, TheSignatureIsKeptAndLogged) {
  PageSession session;
  session.InsertPage("P89C51RB2");
  ASSERT_TRUE(session.SelectListed("P89C51RB2(page-32K)"));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  const P89PagePart& part = *FindP89PagePart("P89C51RB2");
  char line[40];
  std::snprintf(line, sizeof line, "MFA = %02x,%02x,%02x,%02x", part.signature[0], part.signature[1],
                part.signature[2], part.signature[3]);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{line});
  EXPECT_EQ(LastReadId[0], part.signature[0]);
  EXPECT_EQ(LastReadId[2], part.signature[2]);
  EXPECT_EQ(LastReadId[3], 0);
}

// What each module shows: the Go list verifies before any status write (its
// HSB may hold lock bits), the word grid and the HSB rows of each.
TEST(PageModules, EachModuleDescribesItsGoListAndGrids) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    size_t hsbRows;
  };
  const Case cases[] = {
      {"P89C51RD2(page)", {"Устан. сброса:", "Вектор сброса:", "SSB(软加密)"}, 5},
      {"P89C51RD2(page-strobe)", {"BSB(复位设置)", "BSV(复位矢量)", "SSB(软加密)"}, 8},
      {"P89C51RC2(page-32K)", {"Устан. сброса:", "Вектор сброса:"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSession session;
    session.InsertPage("P89C51RA2");
    ASSERT_TRUE(session.SelectListed(c.name));
    std::vector<int32_t> go;
    for (const GoItem& item : session.described.go) go.push_back(item.op);
    EXPECT_EQ(go, (std::vector<int32_t>{kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect}));
    std::vector<std::string> words;
    for (const WordRow& w : session.described.words) words.push_back(w.name);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(session.described.rows.size(), c.hsbRows);
  }
}

// A weak supply stops every operation with nothing on and nothing changed.
TEST(PageModules, AWeakSupplyLeavesNothingOnAndNothingWritten) {
  for (const Row& r : {kRows[0], kRows[2], kRows[4]}) {
    SCOPED_TRACE(r.name);
    PageSession session;
    auto chip = session.InsertPage(r.part);
    ASSERT_TRUE(session.SelectListed(r.name));
    Load(TestPattern(r.size, 1));
    chip->code[0] = 0x00;
    const auto status = chip->statusPage;
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_EQ(chip->code[0], 0x00);
    EXPECT_TRUE(std::all_of(chip->code.begin() + 1, chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(chip->statusPage, status);
  }
}

}  // namespace
