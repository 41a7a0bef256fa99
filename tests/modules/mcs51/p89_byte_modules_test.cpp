// The PHI89RX2, P89C51RX2XX, PHI89C51 and PHI89NEW modules against the model
// of the Philips byte-programmed flash 8051s, through the shipped device lines:
// round trips with a planted stuck bit, the signature check, lock bits, the
// status byte and boot vector, the lists of each module, and weak supplies.
// Every operation is checked by the session for supplies left on and for rules
// of the chip that the wire broke.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/p89_byte.h"

namespace {

class P89Session : public Mcs51Session {
 public:
  using Mcs51Session::Mcs51Session;

  std::shared_ptr<P89ByteFlash> InsertByte(const std::string& part, bool onAdapter = false) {
    const P89BytePart* found = FindP89BytePart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<P89ByteFlash>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (onAdapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }
};

// Every position the progress bar is given.
class ProgressLog : public RecordingUi {
 public:
  ProgressLog() { InstallUiServices(this); }
  ~ProgressLog() override { InstallUiServices(nullptr); }
  void ProgressPosition(int32_t position) override {
    RecordingUi::ProgressPosition(position);
    positions.push_back(position);
  }
  std::vector<int32_t> positions;
};

bool AllErased(const std::vector<uint8_t>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](uint8_t b) { return b == 0xFF; });
}

struct Row {
  const char* name;  // the shown name, without a package marker
  const char* tail;  // a device line of our own, or nullptr for the listed one
  const char* part;  // the model
};
const Row kRows[] = {
    {"P89C51RD2", nullptr, "P89C51RD2"},
    {"P89C51RB2(byte-addr)", "P89C51RX2XX 2 vcc=4500", "P89C51RB2-ADDR"},
    {"P89C51RD+", nullptr, "P89C51RD+"},
    {"P89C52Uxx", nullptr, "P89C52U"},
    {"P89C58X2", nullptr, "P89C58X2"},
    {"P89C51RA2(byte-12V)", nullptr, "P89C51RA2"},
    {"P89C51RC+(byte-new)", nullptr, "P89C51RC+"},
};

std::string Placed(const std::string& name, bool onAdapter) {
  if (!onAdapter) return name;
  const size_t bracket = name.find('(');
  if (bracket == std::string::npos) return name + "*P44";
  return name.substr(0, bracket) + "*P44" + name.substr(bracket);
}

bool SelectRow(P89Session& session, const Row& r, bool onAdapter) {
  if (r.tail != nullptr) return session.Select(Placed(r.name, onAdapter), r.tail);
  return session.SelectListed(Placed(r.name, onAdapter));
}

// Erase of a programmed chip, blank check, write, verify, read back into a
// cleared buffer; a blank check of the written chip fails at its first
// written byte; a stuck bit fails the write at its address with the chip's
// byte, and a cell changed after a good write is found by verify.
void RoundTrip(const Row& r, const std::string& firmware, bool onAdapter) {
  SCOPED_TRACE(std::string(r.name) + " on firmware " + firmware + (onAdapter ? " on the adapter" : ""));
  P89Session session(firmware);
  auto chip = session.InsertByte(r.part, onAdapter);
  ASSERT_NE(chip, nullptr);
  std::fill(chip->code.begin(), chip->code.begin() + 0x300, 0x00);
  ASSERT_TRUE(SelectRow(session, r, onAdapter));
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  ASSERT_EQ(size, chip->code.size());

  EXPECT_EQ(session.Run(kOpErase), 0);
  // The line's vcc= is the chip's supply where the module reads it.
  if (r.tail != nullptr) {
    EXPECT_EQ(session.sim.vccMv, 4500);
  }
  EXPECT_TRUE(AllErased(chip->code));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  std::vector<uint8_t> data = TestPattern(size, size + 7);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->code, data);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, size + 1);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[size], 0) << "nothing past the chip";

  const size_t first = size_t(std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; }) - data.begin());
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), first);
  EXPECT_EQ(ErrorValue, data[first]);

  chip->code[0x0234] ^= 0x21;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x0234);
  EXPECT_EQ(ErrorValue, chip->code[0x0234]);

  // A bit that stays at 1 in a fresh chip: the write's read-back finds it.
  chip = session.InsertByte(r.part, onAdapter);
  data[0x0123] = 0x00;
  Load(data);
  chip->faults.stuck.push_back({0x0123, 0x10, 0x10});
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x0123);
  EXPECT_EQ(ErrorValue, 0x10);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(P89ByteModules, EachModuleRoundTripsOnConfigurationFiles) {
  for (const Row& r : kRows) RoundTrip(r, "4.00", false);
}

TEST(P89ByteModules, RoundTripsOnTheAdapterOnPinMaps) {
  for (const Row& r : {kRows[0], kRows[1], kRows[3], kRows[4], kRows[6]}) RoundTrip(r, "6.00", true);
}

// The signature decides the write: another chip is refused after the R=/S=
// line with nothing programmed; a line without bytes writes any chip.
TEST(P89ByteModules, TheSignatureDecidesTheWrite) {
  struct Case {
    const char* tail;
    const char* part;
  };
  for (const Case& c : {Case{"PHI89RX2 4 #15 C2 FE 00", "P89C51RD2"}, Case{"PHI89C51 8 #15 C2 FE 00", "P89C51RD+"}}) {
    SCOPED_TRACE(c.tail);
    P89Session session;
    auto chip = session.InsertByte(c.part);
    chip->signature = {0x15, 0xC2, 0xFF};
    ASSERT_TRUE(session.Select(c.part, c.tail));
    Load(TestPattern(chip->code.size(), 1));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_TRUE(AllErased(chip->code));
    const std::vector<std::string> log = session.ui.LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "R=(15,c2,ff)  S=(15,c2,fe)"), log.end());
    EXPECT_TRUE(session.PowerIsOff());

    ASSERT_TRUE(session.Select(c.part, std::string(c.tail).substr(0, 10)));
    EXPECT_EQ(ExpectedId[0], 0);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_FALSE(AllErased(chip->code));
    const std::vector<std::string> logged = session.ui.LogTexts();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "R=(15,c2,ff)  S=(00,00,00)"), logged.end());
  }
}

// PHI89NEW takes its signature from offsets 5, 6 and 4 of the signature
// block; the P89C58BP row also takes F8 or FE as the third byte, whatever the
// line expects; other rows need all three.
TEST(P89ByteModules, PHI89NEWsSignatureAndTheP89C58BPsTwoThirdBytes) {
  struct Case {
    const char* tail;
    const char* part;
    uint8_t third;
    int32_t result;
  };
  const Case cases[] = {
      {"PHI89NEW 4 #15 C2 12 00", "P89C58BP", 0xF8, 0},
      {"PHI89NEW 4 #15 C2 12 00", "P89C58BP", 0xFE, 0},
      {"PHI89NEW 4 #15 C2 12 00", "P89C58BP", 0xFF, 1},
      {"PHI89NEW 4 #15 C3 F8 00", "P89C58BP", 0xF8, 1},
      {"PHI89NEW 4 #15 C2 F8 00", "P89C58BP", 0xF8, 0},
      {"PHI89NEW 3 #15 C2 12 00", "P89C54BP", 0xF8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " reading " + std::to_string(c.third));
    P89Session session;
    auto chip = session.InsertByte(c.part);
    chip->signatureAt[4] = c.third;
    chip->signatureAt[5] = 0x15;
    chip->signatureAt[6] = 0xC2;
    ASSERT_TRUE(session.Select(c.part, c.tail));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    char line[32];
    std::snprintf(line, sizeof line, "MFA = 15,c2,%02x", c.third);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{line});
    Load(TestPattern(chip->code.size(), 3));
    EXPECT_EQ(session.Run(kOpWrite), c.result);
    EXPECT_EQ(AllErased(chip->code), c.result == 1);
  }
}

// Lock bits by Options[0]: 5 programs lock bits 1 and 3 only; PHI89NEW's 8
// programs only the clock bit (in the RA2's own mode there; the RA+ has
// none). A lock bit the chip did not take fails.
TEST(P89ByteModules, LockBitsFollowTheGrid) {
  struct Case {
    const char* name;
    const char* tail;
    const char* part;
    int32_t options;
    std::array<bool, 3> lock;
    bool clock;
  };
  const Case cases[] = {
      {"P89C51RD2", nullptr, "P89C51RD2", 5, {true, false, true}, false},
      {"P89C51RB2(byte-addr)", "P89C51RX2XX 2", "P89C51RB2-ADDR", 5, {true, false, true}, false},
      {"P89C51RD+", nullptr, "P89C51RD+", 5, {true, false, true}, false},
      {"P89C58X2", nullptr, "P89C58X2", 8, {false, false, false}, true},
      {"P89C58BP", nullptr, "P89C58BP", 7, {true, true, true}, false},
      {"P89C51RB2(byte-new)", nullptr, "P89C51RB2", 8, {false, false, false}, true},
      {"P89C51RA+(byte-new)", nullptr, "P89C51RA+", 0x0F, {true, true, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P89Session session;
    auto chip = session.InsertByte(c.part);
    ASSERT_TRUE(c.tail != nullptr ? session.Select(c.name, c.tail) : session.SelectListed(c.name));
    Options[0] = c.options;
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ((std::array<bool, 3>{chip->lock[0], chip->lock[1], chip->lock[2]}), c.lock);
    EXPECT_EQ(chip->clock6, c.clock);
    EXPECT_TRUE(session.PowerIsOff());

    chip = session.InsertByte(c.part);
    chip->specialWritesLost = 1;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LastLog(), "Ошибка записи конфигурации!");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Status byte and boot vector after their own erase; PHI89RX2's SC0 = 0 adds
// the reset-address bit. The configuration read fills the word grid.
TEST(P89ByteModules, StatusByteAndVectorReachTheChipAndComeBack) {
  struct Case {
    const char* name;
    const char* tail;
    const char* part;
    bool resetBit;
    const char* line;
  };
  const Case cases[] = {
      {"P89C51RB2", nullptr, "P89C51RB2", true, "Lock=ff,Stat=5a,Vect=f0,Clock=7f"},
      {"P89C51RA+", nullptr, "P89C51RA+", false, "Lock=ff,Stat=5a,Vect=f0"},
      {"P89C51RC2(byte-addr)", "P89C51RX2XX 3", "P89C51RC2-ADDR", false, "Status=5a,Vect=f0,Config=ff,Lock=ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P89Session session;
    auto chip = session.InsertByte(c.part);
    chip->status = 0x00;  // only their own erase brings them back
    ASSERT_TRUE(c.tail != nullptr ? session.Select(c.name, c.tail) : session.SelectListed(c.name));
    Options[0] = 0x07;  // SC0 = 0 where the module has it
    Options[64] = 0x5A;
    Options[65] = 0xF0;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(chip->status, 0x5A);
    EXPECT_EQ(chip->vector, 0xF0);
    EXPECT_EQ(chip->clock6, c.resetBit);
    EXPECT_FALSE(chip->lock[0]);

    Options[64] = Options[65] = 0;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(Options[64], 0x5A);
    EXPECT_EQ(Options[65], 0xF0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.line});
  }
}

std::vector<int32_t> GoOps(const ParsedDirectives& d) {
  std::vector<int32_t> ops;
  for (const GoItem& item : d.go) ops.push_back(item.op);
  return ops;
}

// The Go lists write the status byte and vector before verify and lock last;
// the Uxx and BP rows have no configuration tools, and PHI89C51 refuses them
// there.
TEST(P89ByteModules, EachModuleDescribesItsListsAndGrids) {
  const std::vector<int32_t> withConfig{kOpErase, kOpBlankCheck, kOpWrite, kOpWriteConfig, kOpVerify, kOpProtect};
  const std::vector<int32_t> without{kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect};
  struct Case {
    const char* name;
    const char* part;
    std::vector<int32_t> go;
    std::string disTool;
    std::vector<std::string> words;
    size_t gridRows;
  };
  const Case cases[] = {
      {"P89C51RD2", "P89C51RD2", withConfig, "30,31,", {"Устан. сброса:", "Вектор сброса:"}, 4},
      {"P89C51RD2(byte-addr)", "P89C51RD2-ADDR", withConfig, "30,31,", {"Устан. сброса:", "Вектор сброса:"}, 4},
      {"P89C52Uxx", "P89C52U", without, "25,29,30,31,", {}, 3},
      {"P89C51RA2(byte-12V)", "P89C51RA2", withConfig, "30,31,", {"Устан. сброса:", "Вектор сброса:"}, 3},
      {"P89C54X2", "P89C54X2", without, "25,29,30,31,", {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P89Session session;
    auto chip = session.InsertByte(c.part);
    ASSERT_TRUE(session.SelectListed(c.name));
    EXPECT_EQ(GoOps(session.described), c.go);
    EXPECT_EQ(session.described.disTool, c.disTool);
    std::vector<std::string> words;
    for (const WordRow& w : session.described.words) words.push_back(w.name);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(session.described.rows.size(), c.gridRows);
    EXPECT_EQ(ChipInfo[gndPin], 20);
  }

  P89Session session;
  auto chip = session.InsertByte("P89C52U");
  ASSERT_TRUE(session.SelectListed("P89C52Uxx"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(session.Run(kOpReadConfig), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// A Go run of the lists with a configuration step writes, configures,
// verifies, then locks with the grid's values (every lock bit): a lock before
// verify would hide the code from it.
TEST(P89ByteModules, AGoRunWritesConfiguresVerifiesThenLocks) {
  for (const Row& r : {kRows[0], kRows[5]}) {
    SCOPED_TRACE(r.name);
    P89Session session;
    auto chip = session.InsertByte(r.part);
    chip->code[0x40] = 0x00;  // a chip used before
    ASSERT_TRUE(SelectRow(session, r, false));
    EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 25, 24, 26}));
    const std::vector<uint8_t> data = TestPattern(chip->code.size(), 12);
    Load(data);
    Options[65] = 0xF8;
    RunGoList();
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(chip->code, data);
    EXPECT_EQ(chip->vector, 0xF8);
    EXPECT_TRUE(chip->lock[0] && chip->lock[1] && chip->lock[2]);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// PHI89RX2's erase: four pulses with the quarters of the last address between
// them, then the code read back blank.
TEST(P89ByteModules, TheEraseShowsItsQuarters) {
  P89Session session;
  auto chip = session.InsertByte("P89C51RD2");
  ASSERT_TRUE(session.SelectListed("P89C51RD2"));
  ProgressLog progress;
  EXPECT_EQ(session.Run(kOpErase), 0);
  ASSERT_GE(progress.positions.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(progress.positions.begin(), progress.positions.begin() + 4),
            (std::vector<int32_t>{0x3FFF, 0x7FFF, 0xBFFD, -1}));
}

// A weak supply stops every operation with nothing left on and nothing
// programmed; a refused line sends nothing.
TEST(P89ByteModules, AWeakSupplyLeavesNothingOnAndARefusedLineSendsNothing) {
  for (const Row& r : {kRows[0], kRows[1], kRows[2], kRows[4]}) {
    SCOPED_TRACE(r.name);
    P89Session session;
    auto chip = session.InsertByte(r.part);
    ASSERT_TRUE(SelectRow(session, r, false));
    Load(TestPattern(chip->code.size(), 2));
    Options[0] = 0x0F;
    session.sim.weakSupply = true;
    for (int32_t op : {kOpWrite, kOpErase, kOpProtect, kOpVerify, kOpRead}) {
      SCOPED_TRACE(op);
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
      const std::vector<std::string> log = session.ui.LogTexts();
      EXPECT_NE(std::find(log.begin(), log.end(), "Питание слабое!"), log.end());
    }
    EXPECT_TRUE(AllErased(chip->code));
    EXPECT_FALSE(chip->lock[0] || chip->clock6);
  }

  P89Session session;
  session.InsertByte("P89C51RD2");
  session.Select("P89C51RD2", "PHI89RX2 5");
  EXPECT_EQ(session.ui.messages.size(), 1u);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

}  // namespace
