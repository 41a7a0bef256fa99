// The STC parallel modules against the simulator's STC models: the STC89C5xRC
// (STC89) with its data flash behind a gap, the STC89LE5xx (STC516X2) with its
// per-byte read strobes and identification, the STC89C52RC of the later date
// codes (STC89_09) through whole ports, and the STC12C parts (STC12CX), which
// select and describe but refuse every operation. Round trips in the socket
// and on the adapter, on firmware 4 (stand-in files) and 6 (pin maps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/stc89.h"

namespace {

std::shared_ptr<Stc89Chip> Put(Mcs51Session& session, const std::string& name, bool adapter = false) {
  const Stc89Part* part = FindStc89Part(name);
  if (part == nullptr) return nullptr;
  const Mcs51Package& package = adapter ? Mcs51Plcc44() : Mcs51Dip40();
  std::shared_ptr<Stc89Chip> chip;
  switch (part->kind) {
    case Stc89Kind::kRc: chip = std::make_shared<Stc89RcFlash>(*part, package); break;
    case Stc89Kind::kLe: chip = std::make_shared<Stc89LeFlash>(*part, package); break;
    case Stc89Kind::kRc2009: chip = std::make_shared<Stc89Rc2009Flash>(*part, package); break;
  }
  if (adapter) {
    InsertOnMcs51Adapter(session.sim, chip);
  } else {
    session.sim.InsertChip(chip, 1);
  }
  return chip;
}

// The buffer addresses a part's code operations reach.
std::vector<uint32_t> Reach(uint32_t codeEnd, uint32_t areaStart, uint32_t last) {
  std::vector<uint32_t> at;
  for (uint32_t a = 0; a <= last; ++a) {
    if (a >= codeEnd && a < areaStart) continue;
    at.push_back(a);
  }
  return at;
}

// The address high byte (pins 21-28) at each 256-byte reply of the 40-pin wiring.
std::vector<uint32_t> BlockAddresses(const std::vector<std::string>& trace) {
  uint32_t high = 0;
  std::vector<uint32_t> at;
  for (const std::string& line : trace) {
    int pin = 0;
    char level[8] = {};
    if (std::sscanf(line.c_str(), "pin %d %7s", &pin, level) == 2 && pin >= 21 && pin <= 28) {
      const uint32_t bit = 1u << (pin - 21);
      high = std::string(level) == "high" ? high | bit : high & ~bit;
    } else if (line == "block read 256") {
      at.push_back(high << 8);
    }
  }
  return at;
}

// Bulk writes that drive address bit 8 (P2.0): one for each time the address is set in full.
size_t FullAddresses(const std::vector<std::vector<uint8_t>>& writes) {
  size_t n = 0;
  for (const auto& w : writes) {
    for (size_t i = 0; i + 1 < w.size(); ++i) {
      if ((w[i] == 0x08 || w[i] == 0x09) && w[i + 1] == 21) {
        ++n;
        break;
      }
    }
  }
  return n;
}

struct Trip {
  const char* what;
  const char* name;
  const char* tail;
  const char* part;
  bool adapter;
  const char* firmware;
  uint32_t codeEnd;    // first address past the code
  uint32_t areaStart;  // the second area's first address (= codeEnd: none in the buffer)
  uint32_t last;
  uint32_t planted;
};

const Trip kTrips[] = {
    {"STC89 row 2", "STC89C52RC", "STC89 2", "STC89C52RC", false, "4.00", 0x2000, 0x2C00, 0x3BFF, 0x2C41},
    {"STC89 row 6 adapter", "STC89C516RC+*P44", "STC89 6", "STC89C516RC+", true, "6.00", 0xEC00, 0xEC00, 0xFBFF,
     0x1234},
    {"STC89 row 4", "STC89C54RC+", "STC89 4", "STC89C54RC+", false, "6.00", 0x4000, 0xEC00, 0xFBFF, 0xF000},
    {"STC516X2 row 2", "STC89LE52AD/X2", "STC516X2 2", "STC89LE52AD/X2", false, "4.00", 0x2000, 0x2000, 0x1FFF,
     0x1FC1},
    {"STC516X2 row 5 adapter", "STC89LE516AD/X2*P44", "STC516X2 5", "STC89LE516AD/X2", true, "6.00", 0x10000,
     0x10000, 0xFFFF, 0x8001},
    {"STC89_09", "STC89C52RC(2009)", "STC89_09 2 len=8192", "STC89C52RC-09", false, "4.00", 0x2000, 0x2000, 0x1FFF,
     0x0155},
    {"STC89_09 adapter", "STC89C52RC(2009)*P44", "STC89_09 2 len=8192", "STC89C52RC-09", true, "6.00", 0x2000,
     0x2000, 0x1FFF, 0x1FFF},
};

class StcTrip : public testing::TestWithParam<Trip> {};

// Blank check, write, verify, read back into a cleared buffer; a blank check
// of the written chip fails at its first written byte; erase; a stuck bit
// found by verify at its address with the chip's byte.
TEST_P(StcTrip, RoundTrip) {
  const Trip& t = GetParam();
  Mcs51Session session(t.firmware);
  auto chip = Put(session, t.part, t.adapter);
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(session.Select(t.name, t.tail));
  ASSERT_TRUE(session.ui.messages.empty() || std::string(t.tail).starts_with("STC89 "));
  EXPECT_EQ(ChipInfo[0], int32_t(t.last));
  const std::vector<uint32_t> reach = Reach(t.codeEnd, t.areaStart, t.last);
  const std::vector<uint8_t> data = TestPattern(t.last + 1, t.last + t.planted);
  std::memset(CodeBuffer, 0xFF, t.last + 1);
  for (uint32_t a : reach) CodeBuffer[a] = data[a];

  ErrorFlag = 1;  // an earlier failure is none of this operation's
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  for (uint32_t a : reach) ASSERT_EQ(chip->memory[a], data[a]) << std::hex << a;
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, t.last + 2);
  EXPECT_EQ(session.Run(kOpRead), 0);
  for (uint32_t a : reach) ASSERT_EQ(CodeBuffer[a], data[a]) << std::hex << a;
  EXPECT_EQ(CodeBuffer[t.last + 1], 0) << "nothing past the chip";

  const uint32_t first = *std::find_if(reach.begin(), reach.end(), [&](uint32_t a) { return data[a] != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(first));
  EXPECT_EQ(ErrorValue, data[first]);

  EXPECT_EQ(session.Run(kOpErase), 0);
  for (uint32_t a : reach) ASSERT_EQ(chip->memory[a], 0xFF) << std::hex << a;

  std::memset(CodeBuffer, 0xFF, t.last + 1);
  for (uint32_t a : reach) CodeBuffer[a] = data[a];
  CodeBuffer[t.planted] = 0x58;
  chip->faults.stuck.push_back({t.planted, 0x02, 0x02});
  // The write's own read-back finds the bit, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_TRUE(session.PowerIsOff());
}

INSTANTIATE_TEST_SUITE_P(Parts, StcTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Every operation with a weak supply: it fails and leaves nothing on, and the
// chip is untouched.
TEST(StcModules, WeakSupplyEndsWithEverythingOff) {
  const struct {
    const char* name;
    const char* tail;
    const char* part;
  } cases[] = {{"STC89C52RC", "STC89 2", "STC89C52RC"},
               {"STC89LE52AD/X2", "STC516X2 2", "STC89LE52AD/X2"},
               {"STC89C52RC(2009)", "STC89_09 2 len=8192", "STC89C52RC-09"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    auto chip = Put(session, c.part);
    ASSERT_TRUE(session.Select(c.name, c.tail));
    std::memset(CodeBuffer, 0x00, 0x10000);
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}) {
      if (session.described.Disables(op)) continue;
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_EQ(std::count(chip->memory.begin(), chip->memory.end(), 0xFF), 0x10000);
    EXPECT_EQ(chip->options[0], 0xFF);
  }
}

// STC89 row 1 reads its 4 KB of code, then the data flash at 0x2C00 (32
// blocks); row 3's code ends where the data flash starts: one run.
TEST(StcModules, Stc89ReadsCodeThenDataFlash) {
  const struct {
    const char* tail;
    const char* part;
    std::vector<uint32_t> blocks;
  } cases[] = {
      {"STC89 1", "STC89C51RC", [] {
         std::vector<uint32_t> b;
         for (uint32_t a = 0; a < 0x1000; a += 256) b.push_back(a);
         for (uint32_t a = 0x2C00; a < 0x3C00; a += 256) b.push_back(a);
         return b;
       }()},
      {"STC89 3", "STC89C53RC", [] {
         std::vector<uint32_t> b;
         for (uint32_t a = 0; a < 0x3C00; a += 256) b.push_back(a);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    auto chip = Put(session, c.part);
    ASSERT_TRUE(session.Select("STC89C5xRC", c.tail));
    chip->memory[0x0FFF] = 0x12;
    chip->memory[0x2C00] = 0x34;
    session.sim.ClearRecord();
    std::memset(CodeBuffer, 0, 0x10000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(BlockAddresses(session.sim.trace), c.blocks);
    EXPECT_EQ(CodeBuffer[0x0FFF], 0x12);
    EXPECT_EQ(CodeBuffer[0x2C00], 0x34);
  }
  // 32 blocks for row 1
  EXPECT_EQ(cases[0].blocks.size(), 32u);
}

// Erased bytes get no program strobe; the address still goes out in full every
// 32 bytes, across the gap too, and once for each 256-byte block of the
// write's read-back.
TEST(StcModules, Stc89WriteStepsOverErasedBytes) {
  Mcs51Session session;
  auto chip = Put(session, "STC89C51RC");
  ASSERT_TRUE(session.Select("STC89C51RC", "STC89 1"));
  std::memset(CodeBuffer, 0xFF, 0x10000);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(Count(session.sim.trace, "wait 0x1D"), 0u);
  EXPECT_EQ(FullAddresses(session.sim.writes), 2 * 0x1000u / 32 + 1 + 2 * 0x1000u / 256)
      << "every 32 bytes, once on entry, and for each block read back";

  CodeBuffer[0x2C05] = 0x00;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(Count(session.sim.trace, "wait 0x1D"), 1u);
  EXPECT_EQ(chip->memory[0x2C05], 0x00);
}

// The date-code warning for names that say STC89, the boot-area box by size,
// the grid's two ISP Space rows on option box 1.
TEST(StcModules, Stc89WarnsAndDescribes) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("STC89C52RC", "STC89 2"));
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Внимание! Только для ИМС\nс отметкой 2006,07,08 года!"});
  ASSERT_EQ(session.described.boxes.size(), 1u);
  EXPECT_EQ(session.described.boxes[0].items.front(), "2C00~3BFF(4K)");
  EXPECT_EQ(std::count_if(session.described.rows.begin(), session.described.rows.end(),
                          [](const ConfigRow& r) { return r.combo == 1; }),
            2);
  EXPECT_EQ(ChipInfo[5], 20);
  EXPECT_EQ(UnpackPinMask(ChipInfo), SocketPins(1, 40));
  EXPECT_TRUE(session.described.Disables(kOpReadId));

  session.ui.messages.clear();
  ASSERT_TRUE(session.Select("89C58", "STC89 5"));
  EXPECT_TRUE(session.ui.messages.empty());
  EXPECT_EQ(session.described.boxes[0].items.front(), "EC00~FBFF(4K)");
}

// Option bytes of the STC89C5xRC: written at 0 and 1 of the option space.
TEST(StcModules, Stc89OptionBytes) {
  Mcs51Session session;
  auto chip = Put(session, "STC89C58RC+");
  ASSERT_TRUE(session.Select("STC89C58RC+", "STC89 5"));
  Options[0] = 0xDA;
  Options[1] = 0x7E;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->options[0], 0xDA);
  EXPECT_EQ(chip->options[1], 0x7E);
}

// STC516X2: the line's identification bytes against the chip's, checked before
// anything is written; ExpectedId 0 writes any chip.
TEST(StcModules, Stc516x2IdentificationGuardsTheWrite) {
  Mcs51Session session;
  auto chip = Put(session, "STC89LE51AD/X2");
  ASSERT_TRUE(session.Select("STC89LE51AD/X2", "STC516X2 1"));
  std::memset(CodeBuffer, 0x00, 0x1000);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  char text[32];
  std::snprintf(text, sizeof text, "厂家ID: %02x,%02x", chip->id[0], chip->id[1]);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{text});

  ExpectedId[0] = chip->id[0];
  ExpectedId[1] = uint8_t(chip->id[1] ^ 0x01);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(std::count(chip->memory.begin(), chip->memory.end(), 0xFF), 0x10000) << "no cell changed";
  EXPECT_TRUE(session.PowerIsOff());

  ExpectedId[1] = chip->id[1];
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->memory[0x0FFF], 0x00);
  ExpectedId[0] = 0;
  ExpectedId[1] = 0;
}

// Option byte 0 carries the boot-block choice in its high nibble; reading the
// options maps it back to the box.
TEST(StcModules, Stc516x2OptionBytes) {
  Mcs51Session session;
  auto chip = Put(session, "STC89LE516X2");
  ASSERT_TRUE(session.Select("STC89LE516X2", "STC516X2 6"));
  EXPECT_EQ(Options[128], 15) << "ISP НетISP preselected";
  Options[0] = 0x35;
  Options[1] = 0xFB;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->options[0], 0xF5);
  EXPECT_EQ(chip->options[1], 0xFB);
  Options[0] = Options[1] = Options[128] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0xF5);
  EXPECT_EQ(Options[1], 0xFB);
  EXPECT_EQ(Options[128], 15);

  // Bits cannot come back without an erase: the read-back says so.
  Options[128] = 15;
  Options[0] = 0x0F;
  chip->options[0] = 0x05;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, 0x05);
  // A choice outside the box is refused before anything is sent.
  Options[128] = 16;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// STC89_09 samples one block in 512 bytes (blank check) or 256 (verify) only
// when the operator picks the fast mode, and says so; the full compare is the
// preselected one.
TEST(StcModules, Stc8909ComparesEveryByteUnlessSampled) {
  Mcs51Session session;
  auto chip = Put(session, "STC89C52RC-09");
  ASSERT_TRUE(session.Select("STC89C52RC(2009)", "STC89_09 2 len=8192"));
  EXPECT_EQ(Options[129], 1) << "Медленный";
  const struct {
    int32_t op;
    int32_t item;
    size_t replies;
    const char* said;
  } cases[] = {
      {kOpBlankCheck, 1, 128, nullptr},
      {kOpBlankCheck, 0, 16, "Сверка выборочная: 64 байта из каждых 512!"},
      {kOpVerify, 1, 128, nullptr},
      {kOpVerify, 0, 32, "Сверка выборочная: 64 байта из каждых 256!"},
  };
  std::memset(CodeBuffer, 0xFF, 0x2000);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.item));
    Options[129] = c.item;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(c.op), 0);
    EXPECT_EQ(Count(session.sim.trace, "reply 64"), c.replies + 1) << "and the supply check";
    EXPECT_EQ(session.ui.LogTexts(), c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
  }
  // A byte the sampled blank check passes over is found by the full one.
  chip->memory[0x0040] = 0x00;
  Options[129] = 0;
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  Options[129] = 1;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0x40);
}

// On the 8 KB part the option write puts the boot area at 0xF800 (bit 4
// cleared, bit 5 set) and the entry there; reading the options gathers both
// power sessions into one reply.
TEST(StcModules, Stc8909OptionsAndBootEntry) {
  Mcs51Session session;
  auto chip = Put(session, "STC89C52RC-09");
  ASSERT_TRUE(session.Select("STC89C52RC(2009)", "STC89_09 2 len=8192"));
  Options[0] = 0xD7;
  Options[1] = 0x6E;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(Options[0], 0xE7);
  EXPECT_EQ(chip->options[0], 0xE7);
  EXPECT_EQ(chip->options[1], 0x6E);
  EXPECT_EQ(std::vector<uint8_t>(chip->memory.begin() + 0xF800, chip->memory.begin() + 0xF803),
            (std::vector<uint8_t>{0x75, 0xE7, 0x20}));

  Options[0] = Options[1] = 0;
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0xE7);
  EXPECT_EQ(Options[1], 0x6E);
  EXPECT_EQ(Count(session.sim.trace, "reply 64"), 2u) << "the supply check and one reply";
  EXPECT_EQ(Count(session.sim.trace, "param 0x15 = 0x28"), 2u) << "two power sessions";
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ISP CODE f800: 75,e7,20"});
}

// The later STC89C52RC: no identification read (it sends nothing), a line
// without len= is refused at selection; the Go list writes the options by op 25.
TEST(StcModules, Stc8909ServesWhatItCan) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("STC89C52RC(2009)", "STC89_09 2 len=8192"));
  for (const GoItem& item : session.described.go) EXPECT_NE(item.op, kOpProtect);
  EXPECT_TRUE(std::any_of(session.described.go.begin(), session.described.go.end(),
                          [](const GoItem& i) { return i.op == kOpWriteConfig; }));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// STC12CX: each package its configuration, VCC pin and contact mask; another
// package is refused with a message (the process goes on); every operation
// refused, nothing sent.
TEST(StcModules, Stc12cxSelectsAndRefusesOperations) {
  const struct {
    const char* tail;
    const char* configuration;
    int vcc;
    uint64_t mask;
    const char* firstItem;
    int32_t last;
  } cases[] = {
      {"STC12CX 2 pkg=20", "stc12c5xdip20", 30, 0x3FFF'FC00ull, "3K на 1400H", 0x1FFF},
      {"STC12CX 4 pkg=28", "stc12c5xdip28", 34, 0x3'FFFF'FFC0ull, "3K5 на 3000H", 0x3FFF},
      {"STC12CX 5 pkg=32 len=8192", "stc12c5xPlcc32", 36, 0xF'FFFF'FFF0ull, "3K на 1400H", 0x1FFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    ASSERT_TRUE(session.Select("STC12C2052", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Внимание! Только для ИМС с отметкой 2006,07 годов!"});
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    EXPECT_EQ(SocketVccPin, c.vcc);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
    EXPECT_EQ(ChipInfo[0], c.last) << "len= limits the part";
    EXPECT_EQ(ChipInfo[5], 20);
    ASSERT_EQ(session.described.boxes.size(), 1u);
    EXPECT_EQ(session.described.boxes[0].items.front(), c.firstItem);
    EXPECT_TRUE(session.described.hasGrid);
    session.sim.ClearRecord();
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"}) << op;
    }
    EXPECT_TRUE(session.sim.writes.empty());
  }

  for (const char* tail : {"STC12CX 2 pkg=24", "STC12CX 2"}) {
    SCOPED_TRACE(tail);
    Mcs51Session session;
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("STC12C2052", tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Корпус не поддерживается!"});
    EXPECT_EQ(session.sim.ConfigurationName(), "");
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Корпус не поддерживается!"});
  }
}

}  // namespace
