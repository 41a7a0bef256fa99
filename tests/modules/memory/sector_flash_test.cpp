// The sector-map flash modules (P29F640, P29F322X) on the adapter-bus
// configurations, against the boot-sector flash models: round trips on the
// DIP32 position and the TSOP48 adapter, identification, the sector map and
// grid, protection by high voltage, the protection register, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/detect.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/sector_flash.h"
#include "shell/operations.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/flash_29w.h"
#include "sim/config_adapter_bus.h"
#include "support/recording_ui.h"

namespace {

constexpr int32_t kModel = 3000;  // the 48-pin socket

// A chip model on an adapter wiring, as the tests see it: its bytes and faults.
struct Placed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* memory;
  CellFaults* faults;
};

Placed Wide(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<Flash29w>(WideFlashPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  return {chip, &chip->memory, &chip->faults};
}

// A part in its own package (or on `pins`).
Placed Own(SimProgrammer& sim, const std::string& part, const std::string& wiring,
           const WideFlashPinout* pins = nullptr) {
  auto chip = pins ? std::make_shared<Flash29w>(WideFlashPart(part), *pins)
                   : std::make_shared<Flash29w>(WideFlashPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  return {chip, &chip->memory, &chip->faults};
}

Placed Narrow(SimProgrammer& sim, const FlashDescription& d, const std::string& wiring) {
  auto chip = std::make_shared<Flash29f>(d);
  InsertOnAdapterBus(sim, chip, wiring);
  return {chip, &chip->memory, &chip->faults};
}

struct WriteRange {
  uint32_t start, end, bufferStart;
};

struct RoundTrip {
  const char* name;
  const char* firmware;
  const char* tail;
  std::function<Placed(SimProgrammer&)> place;
  std::vector<WriteRange> writes;
};

const RoundTrip kRoundTrips[] = {
    {"AM29F040_DIP32_Firmware4", "4.00", "P29F640 7 #01 A4 00 00 mem=3 dly=300 ptw=8",
     [](SimProgrammer& sim) { return Narrow(sim, Flash29F040(), "at29c040dip32"); },
     {{0x10, 0x3FF, 0x2000}, {0x7F800, 0x7FFFF, 0x7F800}}},
    {"AM29F040_DIP32_Firmware6", "6.00", "P29F640 7 #01 A4 00 00 mem=3 dly=300 ptw=8",
     [](SimProgrammer& sim) { return Narrow(sim, Flash29F040(), "at29c040dip32"); },
     {{0x3FF00, 0x40100, 0x100}, {0x7FFF0, 0x7FFFF, 0}}},
    {"SST39SF040_DIP32", "6.00", "P29F640 13 #BF B7 00 00 mem=3 dly=100 ptw=20",
     [](SimProgrammer& sim) { return Narrow(sim, Flash39SF040(), "sst39xx040dip32"); },
     {{0x1234, 0x13FF, 0x1234}, {0x7FF00, 0x7FFFF, 0x100}}},
    {"AM29LV160DB_TSOP48_Firmware6", "6.00", "P29F640 2 #01 00 49 22 mem=5 cfg=9 dly=600 ptw=14 vcc=3300",
     [](SimProgrammer& sim) { return Wide(sim, "29LV160B", "tsop48p29"); },
     {{0x1000, 0x13FF, 0x20}, {0x1FFC00, 0x1FFFFF, 0x1FFC00}}},
    {"AM29F080B_TSOP40_Firmware6", "6.00", "P29F640 3 #01 D5 00 00 mem=4 dly=300 ptw=8",
     [](SimProgrammer& sim) { return Own(sim, "29F080", "mbm29f008tsop40"); },
     {{0x10, 0x40F, 0x10}, {0xFFE00, 0xFFFFF, 0x1000}}},
    {"MBM29F016A_TSOP48_Firmware4", "4.00", "P29F640 9 #04 AD 00 00 mem=5 dly=500 ptw=8",
     [](SimProgrammer& sim) { return Own(sim, "MBM29F016A", "mbm29f016tsop48", &Tsop48FlashPins()); },
     {{0x1FFF00, 0x1FFFFF, 0}}},
    {"AM29LV160DB_TSOP48_P29F322X_Firmware4", "4.00",
     "P29F322X 2 #01 00 49 22 mem=5 cfg=9 dly=600 ptw=14 vcc=3300",
     [](SimProgrammer& sim) { return Wide(sim, "29LV160B", "tsop48p29"); },
     {{0x100, 0x4FF, 0x100}}},
};

class SectorFlashTest : public testing::Test {
 protected:
  // The programmer answers the status sample; stand-in files from the build.
  SectorFlashTest() : session(kModel), savedFolder_(ProgramFolder) {
    ProgrammerInfo[2] = 0x02;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~SectorFlashTest() override {
    ProgrammerInfo[2] = 0;
    ProgramFolder = savedFolder_;
  }

  void Use(const char* firmware) { session.scope.Assume(kModel, firmware); }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }

  MemorySession session;
  std::string savedFolder_;
};

class SectorFlashRoundTrip : public SectorFlashTest, public testing::WithParamInterface<size_t> {};

// A stale chip is erased, found blank, written in the grid's ranges (from a
// start that is not 0, its bytes from the buffer start), verified, read back
// whole to its last byte, and found not blank at its first written byte; a
// stuck bit is then found by verify at its chip address.
TEST_P(SectorFlashRoundTrip, ThroughTheChipModel) {
  const RoundTrip& trip = kRoundTrips[GetParam()];
  Use(trip.firmware);
  Placed chip = trip.place(session.sim);
  std::fill(chip.memory->begin(), chip.memory->end(), 0x5A);
  ASSERT_TRUE(session.Select(trip.name, trip.tail));
  ASSERT_TRUE(ConfigurationLoaded()) << testing::PrintToString(session.ui.messages);
  session.sim.recording = false;
  const uint32_t size = uint32_t(chip.memory->size());
  ASSERT_EQ(uint32_t(Options[65]), size - 1);

  ErrorFlag = 1;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  std::vector<uint8_t> image(size, 0xFF);
  for (const WriteRange& w : trip.writes) {
    const std::vector<uint8_t> data = TestPattern(w.end - w.start + 1, w.start);
    std::copy(data.begin(), data.end(), CodeBuffer + w.bufferStart);
    std::copy(data.begin(), data.end(), image.begin() + w.start);
    session.Range(w.start, w.end, w.bufferStart);
    EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
  }
  EXPECT_TRUE(*chip.memory == image);

  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));
  EXPECT_EQ(session.Run(kOpVerify), 0);

  const auto first = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - image.begin());
  EXPECT_EQ(ErrorValue, *first);

  // A bit that will not program in the range's last word: the chip gives up
  // and the write fails; verify names its address.
  EXPECT_EQ(session.Run(kOpErase), 0);
  const WriteRange& w = trip.writes.back();
  const uint32_t planted = w.end & ~1u;
  chip.faults->StickBits(planted, 0x04);
  CodeBuffer[w.bufferStart + (planted - w.start)] = 0x00;
  CodeBuffer[w.bufferStart + (planted + 1 - w.start)] = 0x00;
  session.Range(w.start, w.end, w.bufferStart);
  EXPECT_EQ(session.Run(kOpWrite), 1) << "the chip shows status, not the word";
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, 0x04);
  EXPECT_TRUE(session.PowerIsOff());
}

INSTANTIATE_TEST_SUITE_P(Rows, SectorFlashRoundTrip, testing::Range(size_t{0}, std::size(kRoundTrips)),
                         [](const testing::TestParamInfo<size_t>& info) { return kRoundTrips[info.param].name; });

}  // namespace

namespace {

constexpr const char* kLv160 = "P29F640 2 #01 00 49 22 mem=5 cfg=9 dly=600 ptw=14 vcc=3300";

// Protect flags of sectors, as the grid sets them.
void FlagSectors(std::initializer_list<int> sectors) {
  std::fill(Options, Options + 64, 0);
  for (int k : sectors) Options[k / 16] |= 1 << (k % 16);
}

// The identification read before an operation: none without expected bytes,
// two bytes on 8-bit rows, four on 16-bit rows; a wrong chip stops the
// operation before anything reaches it.
TEST_F(SectorFlashTest, IdentificationGuardsEveryOperation) {
  const struct {
    const char* tail;
    bool wide;
    bool passes;
    bool reads;  // an identification read happened
  } cases[] = {
      {"P29F640 7 mem=3 dly=100 ptw=8", false, true, false},
      {"P29F640 7 #01 A4 55 66 mem=3 dly=100 ptw=8", false, true, true},
      {"P29F640 7 #01 A5 00 00 mem=3 dly=100 ptw=8", false, false, true},
      {"P29F640 2 #01 00 49 22 mem=5 dly=600 ptw=14 vcc=3300", true, true, true},
      {"P29F640 2 #01 00 49 23 mem=5 dly=600 ptw=14 vcc=3300", true, false, true},
  };
  Use("6.00");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Placed chip = c.wide ? Wide(session.sim, "29LV160B", "tsop48p29") : Narrow(session.sim, Flash29F040(), "at29c040dip32");
    std::fill(chip.memory->begin(), chip.memory->end(), 0x5A);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.ui.log.clear();
    std::fill(LastReadId, LastReadId + 4, 0xEE);
    session.Range(0, 0xFF, 0);
    std::memset(CodeBuffer, 0x12, 0x100);
    EXPECT_EQ(session.Run(kOpErase), c.passes ? 0 : 1);
    EXPECT_EQ(session.Run(kOpWrite), c.passes ? 0 : 1);
    EXPECT_EQ(LastReadId[0] != 0xEE, c.reads);
    const auto texts = session.ui.LogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("Ошибка типа")), c.passes ? 0 : 2);
    EXPECT_EQ((*chip.memory)[0x100], c.passes ? 0xFF : 0x5A) << "nothing erased or written after a wrong type";
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// Every MirrorBit density answers the same device word (0x227E), which is all
// the S29GL lines carry: the chip's CFI size must be the line's too. On each
// shipped line the density it names is written; the other stops before
// anything reaches it, both sizes named.
TEST_F(SectorFlashTest, AFamilyWordLineAlsoComparesTheChipsSize) {
  const struct {
    const char* name;
    const char* wiring;
    const char* part;  // the line's own density
    const char* other;
    const char* said;  // of the other
  } cases[] = {
      {"S29GL032A*48TSOP", "tsop48s29gl", "S29GL032A", "S29GL064A",
       "Не та микросхема: объём 64 Мбит, ожидается 32 Мбит"},
      {"S29GL064A*48TSOP", "tsop48s29gl", "S29GL064A", "S29GL032A",
       "Не та микросхема: объём 32 Мбит, ожидается 64 Мбит"},
      {"S29GL064A-X*48TSOP", "tsop48p29", "S29GL064A", "S29GL032A",
       "Не та микросхема: объём 32 Мбит, ожидается 64 Мбит"},
  };
  Use("6.00");
  const std::vector<uint8_t> data = TestPattern(0x100, 3);
  for (const auto& c : cases) {
    for (const char* part : {c.part, c.other}) {
      SCOPED_TRACE(std::string(c.name) + " with an " + part);
      const bool right = part == c.part;
      Placed chip = Wide(session.sim, part, c.wiring);
      ASSERT_TRUE(session.Select(c.name, ListedTail(c.name)));
      session.ui.log.clear();
      session.Range(0x200, 0x2FF, 0);
      std::copy(data.begin(), data.end(), CodeBuffer);
      EXPECT_EQ(session.Run(kOpWrite), right ? 0 : 1);
      if (right) {
        EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.memory->begin() + 0x200));
      } else {
        EXPECT_EQ(session.ui.LogTexts().back(), c.said);
        EXPECT_TRUE(std::all_of(chip.memory->begin(), chip.memory->end(), [](uint8_t b) { return b == 0xFF; }));
      }
      EXPECT_EQ(session.Run(kOpVerify), right ? 0 : 1);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
      session.sim.RemoveChip();
    }
  }
}

// The two programmer versions the family does not serve: the selection says
// so, sends nothing, and every operation fails with the same words.
TEST_F(SectorFlashTest, ARefusedProgrammerLeavesEveryOperationFailing) {
  Use("6.00");
  Narrow(session.sim, Flash29F040(), "at29c040dip32");
  std::memcpy(ProgrammerId, "Tovarex ver1.02 ", 16);
  session.sim.ClearRecord();
  session.Select("X", "P29F640 7 mem=3 dly=5");
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Не поддерживаемая версия программатора!"});
  EXPECT_EQ(session.sim.writes, (std::vector<std::vector<uint8_t>>{{0x0E, 0x10, 0x00, 0x00}}))
      << "the selection's own parameter only";
  session.sim.ClearRecord();
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId, kOpProtect}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Не поддерживаемая версия программатора!"}) << op;
  }
  EXPECT_TRUE(session.sim.writes.empty());
  std::memset(ProgrammerId, 0, sizeof ProgrammerId);
}

// Sector maps of the layouts, and the grid rows describe gives for them.
TEST_F(SectorFlashTest, SectorMapsAndTheirGrid) {
  const struct {
    int cfg;
    std::vector<uint32_t> firstStarts;
    int sectors;
    size_t rows;
  } cases[] = {
      {1, {0, 0x4000, 0x6000, 0x8000, 0x10000}, 5, 5},
      {2, {0, 0x10000, 0x18000, 0x1A000, 0x1C000}, 5, 5},
      {13, {0, 0x4000, 0x6000, 0x8000, 0x10000, 0x20000}, 131, 64},
      {15, {0, 0x20000, 0x40000}, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    auto s = std::make_unique<SectorFlashState>();
    BuildSectorMap(*s, c.cfg);
    EXPECT_EQ(s->sectorCount, c.sectors);
    EXPECT_EQ(std::vector<uint32_t>(s->sectorStart, s->sectorStart + c.firstStarts.size()), c.firstStarts);
    ASSERT_TRUE(session.Select("X", "P29F640 14 mem=7 dly=5 vcc=3300 cfg=" + std::to_string(c.cfg)));
    EXPECT_EQ(session.described.rows.size(), c.rows);
    EXPECT_EQ(session.described.go.size(), 5u) << "the protect after verify";
  }
  EXPECT_EQ(std::string(Directives[0]), "$Fonc:");
  bool lastRow = false;
  for (size_t i = 0; Directives[i] != nullptr && std::string(Directives[i]) != "$end"; ++i)
    lastRow = lastRow || std::string(Directives[i]) == "n=SA7 Protect,l=1,v=0,a=0,b=7";
  EXPECT_TRUE(lastRow);
  ASSERT_TRUE(session.Select("X", "P29F640 14 mem=7 dly=5 vcc=3300 cfg=13"));
  EXPECT_EQ(session.described.rows.back().name, "SA63 Protect");
  EXPECT_EQ(session.described.rows.back().word, 3);
  EXPECT_EQ(session.described.rows.back().bit, 15);
}

// High-voltage protection needs both protect pins at 12 V: on models 3000 and
// 3100 with firmware 2 the flagged sectors are protected, read back into the
// grid, refuse an erase, and are cleared by unprotect; any other programmer
// refuses with a message and sends nothing.
TEST_F(SectorFlashTest, ProtectReadBackAndUnprotect) {
  Use("2.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV160B"));
  InsertOnAdapterBus(session.sim, chip, "tsop48p29");
  ASSERT_TRUE(session.Select("X", kLv160));
  session.sim.recording = false;
  ASSERT_EQ(chip->SectorCount(), 35);

  FlagSectors({0, 3, 34});
  EXPECT_EQ(session.Run(kOpProtect), 0) << ResultLine();
  for (int k = 0; k < chip->SectorCount(); ++k) EXPECT_EQ(chip->Protected(k), k == 0 || k == 3 || k == 34) << k;

  std::fill(Options, Options + 64, 0);
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x9);
  EXPECT_EQ(Options[2], 0x4);

  // An erase with the grid cleared leaves sector 0 as it was: a failure.
  std::fill(Options, Options + 64, 0);
  chip->memory[0] = 0x00;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка очистки!");

  FlagSectors({3});
  EXPECT_EQ(session.Run(kOpUnprotect), 0) << ResultLine();
  for (int k = 0; k < chip->SectorCount(); ++k) EXPECT_FALSE(chip->Protected(k)) << k;
  EXPECT_TRUE(session.PowerIsOff());

  // Another identity: refused before anything is sent.
  Use("6.00");
  session.sim.recording = true;
  ASSERT_TRUE(session.Select("X", kLv160));
  FlagSectors({1});
  for (int32_t op : {kOpProtect, kOpUnprotect, kOpErase}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Этот программатор не подаёт второе высокое напряжение!"});
    EXPECT_TRUE(session.sim.writes.empty()) << op;
  }
  EXPECT_FALSE(chip->Protected(1));
}

// A chip that answers nothing reads every sector protected: protect and erase
// compare the identification first, and neither is done.
TEST_F(SectorFlashTest, ProtectAndEraseOfAChipThatAnswersNothingAreNotDone) {
  Use("2.00");
  session.sim.InsertChip((uint64_t(1) << 48) - 1);
  ASSERT_TRUE(session.Select("X", kLv160));
  FlagSectors({0, 3});
  for (int32_t op : {kOpProtect, kOpErase}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"MFG ID =  FF,FF,FF,FF", "Ошибка типа"}));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Protect and unprotect with no sector ticked would do nothing: refused with a
// message, nothing sent.
TEST_F(SectorFlashTest, ProtectAndUnprotectWithNoSectorTickedAreRefused) {
  Use("2.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV160B"));
  InsertOnAdapterBus(session.sim, chip, "tsop48p29");
  ASSERT_TRUE(session.Select("X", kLv160));
  chip->Protect(2);
  std::fill(Options, Options + 64, 0);
  for (int32_t op : {kOpProtect, kOpUnprotect}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Не отмечен ни один сектор!"}) << op;
    EXPECT_TRUE(session.sim.writes.empty()) << op;
  }
  EXPECT_TRUE(chip->Protected(2));
}

// The protection register's user words land in the chip; the lock word is
// left alone, so the register stays writable.
TEST_F(SectorFlashTest, ProtectionRegisterWords) {
  Use("6.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("AT49BV321"));
  InsertOnAdapterBus(session.sim, chip, "tsop48at49f321");
  ASSERT_TRUE(session.Select("X", "P29F640 1 #1F 00 C8 00 mem=6 dly=1000 ptw=14 msk=8 vcc=3300"));
  ASSERT_EQ(session.described.words.size(), 7u);
  EXPECT_EQ(session.described.words[3].name, "Protect reg0");
  for (int i = 0; i < 4; ++i) Options[67 + i] = 0x1234 * (i + 1);
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << ResultLine();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chip->protectionRegister[5 + size_t(i)], 0x1234 * (i + 1)) << i;
  EXPECT_FALSE(chip->ProtectionRegisterLocked());
  EXPECT_TRUE(session.PowerIsOff());
  for (const auto& item : session.described.go) EXPECT_NE(item.op, 26) << "a Go list never locks";
}

// Writes that cannot be right are refused before anything is programmed: a
// start that is not even on a 16-bit chip, a range outside the chip.
TEST_F(SectorFlashTest, MisalignedOrOutsideRangesWriteNothing) {
  Use("6.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV160B"));
  InsertOnAdapterBus(session.sim, chip, "tsop48p29");
  ASSERT_TRUE(session.Select("X", kLv160));
  std::memset(CodeBuffer, 0, 0x1000);
  const struct {
    WriteRange range;
    const char* text;
  } cases[] = {
      {{0x101, 0x1FF, 0x101}, "Стартовый адрес должен быть четным!"},
      {{0x100, 0x1FF, 0x101}, "Стартовый адрес должен быть четным!"},
      {{0x200000, 0x200010, 0}, "Превышен диапазон!"},
  };
  for (const auto& c : cases) {
    session.Range(c.range.start, c.range.end, c.range.bufferStart);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.text});
  }
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The chip erase leaves a protected sector as it was and says done: the erase
// reads the whole chip back and fails at the sector's first byte.
TEST_F(SectorFlashTest, AnEraseThatLeavesAProtectedSectorFails) {
  Use("6.00");
  auto chip = std::make_shared<Flash29f>(Flash29F040());
  InsertOnAdapterBus(session.sim, chip, "at29c040dip32");
  chip->Protect(3);
  std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
  ASSERT_TRUE(session.Select("X", "P29F640 7 #01 A4 00 00 mem=3 dly=300 ptw=8"));
  session.sim.recording = false;
  std::fill(Options, Options + 64, 0);
  session.ui.log.clear();

  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts().back(), "Ошибка очистки!");
  EXPECT_EQ(ErrorAddress, int32_t(chip->SectorStart(3)));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.begin() + chip->SectorStart(3),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(session.PowerIsOff());
}

// A chip that never finishes its erase is a failure after the last poll, with
// temporary unprotect's VPP and VCC off.
TEST_F(SectorFlashTest, AnEraseThatNeverEndsFails) {
  Use("6.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV160B"));
  chip->neverReady = true;
  InsertOnAdapterBus(session.sim, chip, "tsop48p29");
  ASSERT_TRUE(session.Select("X", "P29F640 2 #01 00 49 22 mem=5 dly=8 ptw=14 msk=1 vcc=3300"));
  EXPECT_EQ(Options[129], 1) << "temporary unprotect on";
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка очистки!");
  EXPECT_TRUE(session.PowerIsOff());
}

// A weak supply stops every operation with VPP, then VCC, off.
TEST_F(SectorFlashTest, WeakSupplyOnEveryOperation) {
  Use("2.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("AT49BV321"));
  InsertOnAdapterBus(session.sim, chip, "tsop48at49f321");
  ASSERT_TRUE(session.Select("X", "P29F640 1 #1F 00 C8 00 mem=6 cfg=12 dly=10 ptw=14 msk=9 vcc=3300"));
  FlagSectors({2});
  session.sim.weakSupply = true;
  for (int32_t op : {kOpUnprotect, kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead,
                     kOpReadId, kOpReadConfig}) {
    session.ui.log.clear();
    session.Range(0, 0xFF, 0);
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LastLog(), "Питание слабое!") << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
}

}  // namespace
