// The page-mode flash modules (MX29X161X, MX29F1615) and the block-erase ones
// (F640, HN29AND) on their adapters, against the chip models: round trips on
// both page roads and on the 28F rows, the erase walk, lock bits, the
// program-time byte, the identification, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/detect.h"
#include "link/pin_map.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "shell/operations.h"
#include "sim/chips/flash_29w.h"
#include "sim/chips/flash_and.h"
#include "sim/chips/flash_status.h"
#include "sim/config_adapter_bus.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"

namespace {

constexpr int32_t kModel = 3000;  // the 48-pin socket

struct Placed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* memory;
  CellFaults* faults;
};

Placed PageMode(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<Flash29w>(WideFlashPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  return {chip, &chip->memory, &chip->faults};
}

std::shared_ptr<BlockEraseFlash> BlockPart(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<BlockEraseFlash>(BlockEraseFlashPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  return chip;
}

Placed Block(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = BlockPart(sim, part, wiring);
  return {chip, &chip->memory, &chip->faults};
}

std::string Hex5(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%05X", v);
  return text;
}
std::string Hex2(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "(%02X)", v);
  return text;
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

constexpr const char* kMx1610 = "MX29X161X 1 #C2 C2 F1 F1 mem=5 dly=17000 vcc=5000";
constexpr const char* kMx1615 = "MX29F1615 2 #C2 00 6B 00 mem=5 vcc=5000";
constexpr const char* kC3 = "F640 1 #89 00 C3 88 mem=5 dly=24 oth=2 vcc=3300";

const RoundTrip kRoundTrips[] = {
    {"MX29F1610_Ports_Firmware4", "4.00", kMx1610,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1610", "mx1611sop44"); },
     {{0x1F0, 0x4FF, 0x2000}, {0x1FFF10, 0x1FFFFF, 0x10}}},
    {"MX29F1610_Upload_Firmware6", "6.00", kMx1610,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1610", "mx1611sop44"); },
     {{0x1F0, 0x4FF, 0x2000}, {0x1FFF10, 0x1FFFFF, 0x10}}},
    {"MX29F1615_Upload_Firmware4", "4.00", kMx1615,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1615", "mx1615dip42"); },
     {{0x100, 0x2FF, 0x100}, {0x1FFF00, 0x1FFFFF, 0x400}}},
    {"MX29F1615_Upload_Firmware6", "6.00", kMx1615,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1615", "mx1615dip42"); },
     {{0x10000, 0x100FF, 0}}},
    {"MX29F1615_Ports_Firmware2", "2.00", kMx1615,
     [](SimProgrammer& sim) { return PageMode(sim, "MX29F1615", "mx1615dip42"); },
     {{0x1FFF80, 0x1FFFFF, 0x400}}},
    {"F640_28F160C3B_TSOP48_Firmware6", "6.00", kC3,
     [](SimProgrammer& sim) { return Block(sim, "28F160C3B", "intel48tsop16"); },
     {{0x1000, 0x13FF, 0x20}, {0x1FFC00, 0x1FFFFF, 0x1FFC00}}},
    {"F640_28F008B3T_TSOP40_Firmware4", "4.00", "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300",
     [](SimProgrammer& sim) { return Block(sim, "28F008B3T", "intel40ts08"); },
     {{0x10, 0x40F, 0x10}, {0xFFE00, 0xFFFFF, 0x1000}}},
    {"F640_28F320J3_Uniform_Firmware6", "6.00", "F640 3 #89 00 16 00 mem=6 dly=24 vpv=3300 vcc=3300",
     [](SimProgrammer& sim) { return Block(sim, "28F320J3", "intel48tsop16"); },
     {{0x3FFF00, 0x3FFFFF, 0}}},
};

class PageBlockModuleTest : public testing::Test {
 protected:
  PageBlockModuleTest() : session(kModel), savedFolder_(ProgramFolder) {
    ProgrammerInfo[2] = 0x02;  // the programmer answers the status sample
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~PageBlockModuleTest() override {
    ProgrammerInfo[2] = 0;
    ProgramFolder = savedFolder_;
  }

  void Use(const char* firmware) { session.scope.Assume(kModel, firmware); }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }
  std::string LastLog() const { return session.ui.log.empty() ? "" : session.ui.log.back().text; }

  MemorySession session;
  std::string savedFolder_;
};

class PageBlockRoundTrip : public PageBlockModuleTest, public testing::WithParamInterface<size_t> {};

// A stale chip is erased, found blank, written in ranges that start off a
// page or block (their bytes from another buffer start), verified, read back
// whole, and found not blank at its first written byte; a bit that will not
// program then fails the write, and verify names its chip address; a cell that
// programs but reads back wrong, inside a range the chip reports written,
// fails the write's read-back at its address.
TEST_P(PageBlockRoundTrip, ThroughTheChipModel) {
  const RoundTrip& trip = kRoundTrips[GetParam()];
  Use(trip.firmware);
  Placed chip = trip.place(session.sim);
  std::fill(chip.memory->begin(), chip.memory->end(), 0x5A);
  ASSERT_TRUE(session.Select(trip.name, trip.tail)) << testing::PrintToString(session.ui.messages);
  ASSERT_TRUE(ConfigurationLoaded());
  session.sim.recording = false;
  const uint32_t size = uint32_t(chip.memory->size());
  ASSERT_EQ(uint32_t(Options[65]), size - 1);

  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << LastLog();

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

  const auto first = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - image.begin());
  EXPECT_EQ(ErrorValue, *first);

  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  const WriteRange& w = trip.writes.back();
  const uint32_t planted = w.end & ~1u;
  chip.faults->StickBits(planted, 0x04);
  CodeBuffer[w.bufferStart + (planted - w.start)] = 0x00;
  CodeBuffer[w.bufferStart + (planted + 1 - w.start)] = 0x00;
  session.Range(w.start, w.end, w.bufferStart);
  EXPECT_EQ(session.Run(kOpWrite), 1) << "the chip reports the failed program";
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, 0x04);
  EXPECT_TRUE(session.PowerIsOff());

  chip.faults->Clear();
  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  const WriteRange& front = trip.writes.front();
  const uint32_t misread = front.start + 0x21;
  chip.faults->CorruptRead(misread, 0x08);
  const std::vector<uint8_t> data = TestPattern(front.end - front.start + 1, front.start);
  std::copy(data.begin(), data.end(), CodeBuffer + front.bufferStart);
  session.Range(front.start, front.end, front.bufferStart);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ResultLine(), "Ошибка в:" + Hex5(misread) + ":" + Hex2(data[0x21] ^ 0x08));
  EXPECT_TRUE(session.PowerIsOff());
}

INSTANTIATE_TEST_SUITE_P(Rows, PageBlockRoundTrip, testing::Range(size_t{0}, std::size(kRoundTrips)),
                         [](const testing::TestParamInfo<size_t>& info) { return kRoundTrips[info.param].name; });

}  // namespace

namespace {

// Block addresses (bus units) where the trace shows an erase command, from
// the address registers as they stood.
std::vector<uint32_t> ErasedBlocks(const std::vector<std::string>& trace) {
  std::vector<uint32_t> blocks;
  uint32_t address = 0;
  for (const std::string& line : trace) {
    for (int k = 0; k < 3; ++k) {
      const std::string prefix = "register 0x1" + std::to_string(5 + k) + " = 0x";
      if (line.rfind(prefix, 0) != 0) continue;
      const uint32_t byte = uint32_t(std::stoul(line.substr(prefix.size()), nullptr, 16));
      address = (address & ~(0xFFu << (8 * k))) | byte << (8 * k);
    }
    if (line == "bus word 0x20") blocks.push_back(address);
  }
  return blocks;
}

// The walk of a 2 MiB 16-bit part: eight parameter blocks at each end, main
// blocks between, and nothing past the last block.
TEST_F(PageBlockModuleTest, EraseWalkOfTheBootBlockRow) {
  Use("6.00");
  Block(session.sim, "28F160C3B", "intel48tsop16");
  ASSERT_TRUE(session.Select("X", kC3));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  std::vector<uint32_t> want;
  for (uint32_t a = 0; a < 0x100000; a += (a < 0x8000 || a >= 0xF8000) ? 0x1000 : 0x8000) want.push_back(a);
  EXPECT_EQ(ErasedBlocks(session.sim.trace), want);
  EXPECT_EQ(want.back(), 0xFF000u);
}

// The C3 parts come up with every block locked: without oth= bit 1 an erase
// and a write fail on the status's lock bit and change nothing; with it both
// work. Lock-down then takes on every block (read back before power-off);
// rows whose parts have no lock-down refuse it.
TEST_F(PageBlockModuleTest, LockedBlocksAndLockDown) {
  Use("6.00");
  auto chip = BlockPart(session.sim, "28F160C3B", "intel48tsop16");
  std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
  ASSERT_TRUE(session.Select("X", "F640 1 #89 00 C3 88 mem=5 dly=24 vcc=3300"));
  session.sim.recording = false;
  session.Range(0x2000, 0x20FF, 0);
  std::memset(CodeBuffer, 0x12, 0x100);
  for (int32_t op : {kOpErase, kOpWrite}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(LastLog(), op == kOpErase ? "Ошибка очистки!" : "Ошибка записи!") << op;
    EXPECT_EQ(ErrorValue & 0x02, 0x02) << "the status says locked";
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->memory[0x2000], 0x5A);

  ASSERT_TRUE(session.Select("X", kC3));
  session.Range(0x2000, 0x20FF, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << LastLog();
  EXPECT_EQ(chip->memory[0x2000], 0x12);

  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 0) << LastLog() << " at " << ErrorAddress << " value " << ErrorValue;
  EXPECT_TRUE(session.PowerIsOff());

  Block(session.sim, "28F008B3T", "intel40ts08");
  ASSERT_TRUE(session.Select("X", "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300"));
  session.sim.recording = true;
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(LastLog(), "Операция не поддерживается!");
  EXPECT_TRUE(session.sim.writes.empty());
}

// A chip that answers nothing reads all ones, lock-down bits included: the
// lock is not taken for done.
TEST_F(PageBlockModuleTest, LockDownOfAChipThatAnswersNothingFails) {
  Use("6.00");
  session.sim.InsertChip((uint64_t(1) << 48) - 1);
  ASSERT_TRUE(session.Select("X", kC3));
  // The identification is asked about first; gone on with, the lock read-back
  // still finds no chip.
  const std::string asked = "Не та микросхема: ожидается ID 89 00 C3 88, прочитано FF FF FF FF";
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn ? "gone on" : "stopped");
    session.ui.log.clear();
    session.ui.answers = {goOn};
    EXPECT_EQ(session.Run(kOpProtect), 1);
    std::vector<std::string> said = {asked};
    if (goOn) said.push_back("Ошибка защиты!");
    EXPECT_EQ(session.ui.LogTexts(), said);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The program-time byte sent at selection: (prt= - 6) x 3 within 1..255,
// prt= 8 when the line has none.
TEST_F(PageBlockModuleTest, ProgramTimeFromPrt) {
  Use("6.00");
  const struct {
    const char* prt;
    int byte;
  } cases[] = {{"", 6}, {" prt=7", 3}, {" prt=1", 1}, {" prt=6", 1}, {" prt=100", 255}};
  for (const auto& c : cases) {
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", std::string(kC3) + c.prt));
    EXPECT_EQ(session.sim.TraceWith("program time"),
              std::vector<std::string>{"program time " + std::to_string(c.byte)})
        << c.prt;
  }
}

// Short waits straight after a page: option box 1 item k gives k + 5.
TEST_F(PageBlockModuleTest, PageWaitFromTheOptionBox) {
  Use("6.00");
  PageMode(session.sim, "MX29F1610", "mx1611sop44");
  ASSERT_TRUE(session.Select("X", kMx1610));
  EXPECT_EQ(Options[128], 5) << "10 ms by default";
  for (int item : {0, 5}) {
    Options[128] = item;
    session.Range(0x80, 0xFF, 0);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0) << LastLog();
    const auto& trace = session.sim.trace;
    auto page = std::find_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("bus page", 0) == 0; });
    ASSERT_NE(page, trace.end());
    EXPECT_EQ(*page, "bus page 1 from the upload at 0x80");
    const auto waits = std::find_if(page + 1, trace.end(), [](const std::string& l) { return l != "wait short"; });
    EXPECT_EQ(waits - (page + 1), item + 5);
  }
}

// Erase with option box 2 on unprotects first, powered on and off by itself;
// a chip that is still erasing when the dly= waits have run out fails.
TEST_F(PageBlockModuleTest, UnprotectBeforeEraseInItsOwnPowerCycle) {
  Use("6.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("MX29F1610"));
  chip->neverReady = true;
  InsertOnAdapterBus(session.sim, chip, "mx1611sop44");
  ASSERT_TRUE(session.Select("X", "MX29X161X 1 #C2 C2 F1 F1 mem=5 dly=20 vcc=5000"));
  Options[129] = 1;
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(LastLog(), "Ошибка очистки!");
  EXPECT_TRUE(session.PowerIsOff());
  const auto& trace = session.sim.trace;
  const auto at = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) - trace.begin(); };
  const auto unprotect = at("bus byte 0x40");
  const auto erase = at("bus sequence 5: 0x10 at 0xAAAA");
  ASSERT_LT(unprotect, erase);
  EXPECT_NE(std::find(trace.begin() + unprotect, trace.begin() + erase, "param 0x15 = 0x00"),
            trace.begin() + erase)
      << "VCC off between the two";
}

// The identification as each module logs it.
TEST_F(PageBlockModuleTest, IdentificationLogs) {
  const struct {
    const char* firmware;
    const char* tail;
    std::function<void(SimProgrammer&)> place;
    const char* logged;
    std::vector<uint8_t> id;
  } cases[] = {
      {"6.00", kMx1610, [](SimProgrammer& sim) { PageMode(sim, "MX29F1610", "mx1611sop44"); },
       "MFG ID =  C2,C2,F1,F1", {0xC2, 0xC2, 0xF1, 0xF1}},
      {"4.00", kMx1615, [](SimProgrammer& sim) { PageMode(sim, "MX29F1615", "mx1615dip42"); }, "MFG ID =  C2,00",
       {0xC2, 0x00, 0x6B, 0x00}},
      {"6.00", kC3, [](SimProgrammer& sim) { Block(sim, "28F160C3B", "intel48tsop16"); }, "MFG ID=89,00,c3,88",
       {0x89, 0x00, 0xC3, 0x88}},
      {"4.00", "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300",
       [](SimProgrammer& sim) { Block(sim, "28F008B3T", "intel40ts08"); }, "MFG ID=89,d2", {0x89, 0xD2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Use(c.firmware);
    c.place(session.sim);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.logged});
    EXPECT_TRUE(std::equal(c.id.begin(), c.id.end(), LastReadId));
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// The wrong chip is never erased or written: F640 reads the identifier before
// erase and write, four bytes on 16-bit rows, two on 8-bit rows, the page-mode
// modules four, and each names both. The right chip passes without a word.
// MX29F1615 has no other part of its package: the line names another code.
TEST_F(PageBlockModuleTest, EraseAndWriteRefuseAnotherChip) {
  const struct {
    const char* firmware;
    const char* tail;
    const char* wrong;
    const char* right;
    const char* wiring;
    const char* said;
    Placed (*place)(SimProgrammer&, const std::string&, const std::string&) = Block;
  } cases[] = {
      {"6.00", kC3, "28F160C3T", "28F160C3B", "intel48tsop16", "ожидается ID 89 00 C3 88, прочитано 89 00 C2 88"},
      {"4.00", "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300", "28F008B3B", "28F008B3T", "intel40ts08",
       "ожидается ID 89 D2, прочитано 89 D3"},
      {"6.00", kMx1610, "MX29F1610A", "MX29F1610", "mx1611sop44", "ожидается ID C2 C2 F1 F1, прочитано C2 C2 FA FA",
       PageMode},
      {"4.00", "MX29F1615 2 #C2 00 6C 00 mem=5 vcc=5000", "MX29F1615", nullptr, "mx1615dip42",
       "ожидается ID C2 00 6C 00, прочитано C2 00 6B 00", PageMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Use(c.firmware);
    Placed wrong = c.place(session.sim, c.wrong, c.wiring);
    std::fill(wrong.memory->begin(), wrong.memory->end(), 0x5A);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.recording = false;
    std::memset(CodeBuffer, 0x11, 0x100);
    session.Range(0, 0xFF, 0);
    ExpectAnotherChipRefused(session, std::string("Не та микросхема: ") + c.said, [&] {
      return std::all_of(wrong.memory->begin(), wrong.memory->end(), [](uint8_t b) { return b == 0x5A; });
    });
    session.sim.RemoveChip();
    if (c.right == nullptr) continue;

    Placed right = c.place(session.sim, c.right, c.wiring);
    session.ui.log.clear();
    session.ui.questions.clear();
    EXPECT_EQ(session.Run(kOpWrite), 0) << LastLog();
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{});
    EXPECT_TRUE(session.ui.questions.empty());
    EXPECT_EQ((*right.memory)[0xFF], 0x11);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

constexpr const char* kHn29 = "HN29AND 1 #07 00 25 00 pkg=4802 we0=71 dly=3 era=2901";

// The AND flash: its identification through the chip model passes; a chip
// that answers another maker or another device word stops every operation,
// both identifications named and the operator asked (no answer: stop), before
// anything reaches the array; an era= the adapters do not know sends nothing
// and fails.
TEST_F(PageBlockModuleTest, AndFlashIdentificationAndErase) {
  Use("6.00");
  auto chip = std::make_shared<AndFlash>(FlashHN29V25611(), *AdapterBusChipPins("tsop29cmd2aa"));
  InsertOnAdapterBus(session.sim, chip, "tsop29cmd2aa");
  ASSERT_TRUE(session.Select("X", kHn29));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(std::vector<uint8_t>(LastReadId, LastReadId + 4), (std::vector<uint8_t>{0x07, 0x00, 0x25, 0x00}));

  for (const char* id : {"04 00 25 00", "07 00 26 00"}) {
    ASSERT_TRUE(session.Select("X", std::string("HN29AND 1 #") + id + " pkg=4802 we0=71 dly=3 era=2901"));
    session.Range(0, 0xFF, 0);
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
      SCOPED_TRACE(std::string(id) + ", operation " + std::to_string(op));
      session.ui.log.clear();
      session.ui.questions.clear();
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{std::string("Не та микросхема: ожидается ID ") + id +
                                                                ", прочитано 07 00 25 00"});
      EXPECT_EQ(session.ui.questions.size(), 1u);
      EXPECT_EQ(session.sim.TraceWith("bus sequence").size(), 0u);
      EXPECT_TRUE(session.PowerIsOff());
    }
  }

  ASSERT_TRUE(session.Select("X", "HN29AND 1 #07 00 25 00 pkg=4802 we0=71 dly=3 era=2900"));
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(LastLog(), "Операция не поддерживается!");
  EXPECT_TRUE(session.sim.writes.empty());
}

// The write streams each word behind the line's we0= byte, from the range's
// start.
TEST_F(PageBlockModuleTest, AndFlashWordStream) {
  Use("6.00");
  auto chip = std::make_shared<AndFlash>(FlashHN29V25611(), *AdapterBusChipPins("tsop29cmd2aa"));
  InsertOnAdapterBus(session.sim, chip, "tsop29cmd2aa");
  ASSERT_TRUE(session.Select("X", "HN29AND 1 pkg=4802 we0=71 dly=3 era=2901"));
  session.Range(0x200, 0x203, 0x10);
  const uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
  std::copy(std::begin(data), std::end(data), CodeBuffer + 0x10);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
  EXPECT_EQ(session.sim.TraceWith("bus program polled"),
            (std::vector<std::string>{"bus program polled 0x100 = 0x2211", "bus program polled 0x101 = 0x4433"}));
  EXPECT_EQ(std::vector<uint8_t>({chip->Byte(0x200), chip->Byte(0x201), chip->Byte(0x202), chip->Byte(0x203)}),
            std::vector<uint8_t>(std::begin(data), std::end(data)));
  EXPECT_TRUE(session.PowerIsOff());
}

// The AND flash through its adapter, on its shipped line: a chip that came
// with data is erased and found blank; a range off the chip's start (its
// bytes from another buffer start) is written, verified and read back whole
// into a cleared buffer. A bit that will not program early in a later range
// fails the write at its address, which only a read-back of the whole range
// finds; a cell that reads wrong is found by verify at its address.
TEST_F(PageBlockModuleTest, AndFlashRoundTrip) {
  Use("6.00");
  auto chip = std::make_shared<AndFlash>(FlashHN29V25611(), *AdapterBusChipPins("tsop29cmd2aa"));
  chip->Plant(0x10, 0x00);
  chip->Plant(0x7FFFF, 0x12);
  InsertOnAdapterBus(session.sim, chip, "tsop29cmd2aa");
  ASSERT_TRUE(session.Select("X", "HN29AND 1 #07 00 25 00 pkg=4802 we0=71 dly=50 era=2901"));
  session.sim.recording = false;
  constexpr uint32_t kSize = 0x80000;

  session.Range(0, kSize - 1, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << ResultLine();
  EXPECT_EQ(chip->SectorsHeld(), 0u);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << ResultLine();

  const uint32_t start = 0x1000, end = 0x2FFF;
  const std::vector<uint8_t> data = TestPattern(end - start + 1, 5);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x20);
  session.Range(start, end, 0x20);
  EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
  EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();

  std::memset(CodeBuffer, 0, kSize);
  EXPECT_EQ(session.Run(kOpRead), 0) << ResultLine();
  for (uint32_t a = 0; a < kSize; ++a) {
    const uint8_t expected = a >= start && a <= end ? data[a - start] : 0xFF;
    if (CodeBuffer[a] == expected) continue;
    ADD_FAILURE() << "read back " << Hex2(CodeBuffer[a]) << " at " << Hex5(a) << ", not " << Hex2(expected);
    break;
  }

  const uint32_t stuck = 0x3010;
  std::vector<uint8_t> more = TestPattern(0x1000, 6);
  more[stuck - 0x3000] = 0x00;
  chip->faults.StickBits(stuck, 0x20);
  std::copy(more.begin(), more.end(), CodeBuffer + 0x3000);
  session.Range(0x3000, 0x3FFF, 0x3000);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(ErrorAddress, int32_t(stuck));
    EXPECT_EQ(ErrorValue, 0x20);
  }

  chip->faults.CorruptRead(0x1801, 0x04);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x20);
  session.Range(start, end, 0x20);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x1801);
  EXPECT_EQ(ErrorValue, data[0x801] ^ 0x04);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// A chip whose erase or program never ends fails both with their own
// messages (its status never shows ready), never done over a chip still busy.
TEST_F(PageBlockModuleTest, AndFlashThatStaysBusyFails) {
  Use("6.00");
  auto chip = std::make_shared<AndFlash>(FlashHN29V25611(), *AdapterBusChipPins("tsop29cmd2aa"));
  chip->neverReady = true;
  InsertOnAdapterBus(session.sim, chip, "tsop29cmd2aa");
  ASSERT_TRUE(session.Select("X", "HN29AND 1 #07 00 25 00 pkg=4802 we0=71 dly=50 era=2901"));
  session.sim.recording = false;
  CodeBuffer[0] = 0x12;
  CodeBuffer[1] = 0x34;
  session.Range(0, 1, 0);
  SimulatorFaultsExpected busy("power off while the chip still erases or programs");
  for (const auto& [op, text] : {std::pair{kOpErase, "Ошибка очистки!"}, std::pair{kOpWrite, "Ошибка записи!"}}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{text});
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// A weak supply: every operation of every module stops with no pin powered.
TEST_F(PageBlockModuleTest, WeakSupplyLeavesNothingPowered) {
  const struct {
    const char* firmware;
    const char* tail;
    std::function<void(SimProgrammer&)> place;
    std::vector<int32_t> ops;
  } cases[] = {
      {"6.00", kMx1610, [](SimProgrammer& sim) { PageMode(sim, "MX29F1610", "mx1611sop44"); },
       {kOpUnprotect, kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"4.00", kMx1615, [](SimProgrammer& sim) { PageMode(sim, "MX29F1615", "mx1615dip42"); },
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"6.00", kC3, [](SimProgrammer& sim) { Block(sim, "28F160C3B", "intel48tsop16"); },
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId}},
      {"6.00", kHn29,
       [](SimProgrammer& sim) {
         InsertOnAdapterBus(sim, std::make_shared<AndFlash>(FlashHN29V25611(), *AdapterBusChipPins("tsop29cmd2aa")),
                            "tsop29cmd2aa");
       },
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Use(c.firmware);
    c.place(session.sim);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.weakSupply = true;
    for (int32_t op : c.ops) {
      session.ui.log.clear();
      session.Range(0, 0xFF, 0);
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(LastLog(), "Питание слабое!") << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
}

}  // namespace

namespace {

// Boot blocks that want 12 V on RP#, which these adapters hold at VCC: the
// 28F001BX in the 32-pin position and a B5 part on the SO44 adapter. The
// erase fails naming the boot block after every other block has been erased;
// the rest is written, verified and read back.
TEST_F(PageBlockModuleTest, BootBlocksThatWantTwelveVolts) {
  const struct {
    const char* firmware;
    const char* tail;
    std::function<Placed(SimProgrammer&)> place;
    uint32_t bootBlock;
    WriteRange write;
  } cases[] = {
      {"4.00", "F640 8 #89 94 00 00 mem=1 dly=24 vcc=5000",
       [](SimProgrammer& sim) {
         auto chip = std::make_shared<BootBlockFlash>(Flash28F001BX(true));
         InsertOnAdapterBus(sim, chip, "p28f001bxdip32");
         return Placed{chip, &chip->memory, &chip->faults};
       },
       0x1E000, {0x1C800, 0x1D7FF, 0x100}},
      {"6.00", "F640 5 #89 00 70 44 mem=3 dly=24 vcc=5000",
       [](SimProgrammer& sim) { return Block(sim, "28F400B5T", "intel44sop"); }, 0x7C000,
       {0x77F00, 0x7BFFF, 0x100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Use(c.firmware);
    Placed chip = c.place(session.sim);
    std::fill(chip.memory->begin(), chip.memory->begin() + c.bootBlock, 0x5A);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.recording = false;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_EQ(LastLog(), "Ошибка очистки!");
    EXPECT_EQ(ErrorAddress, int32_t(c.bootBlock));
    EXPECT_EQ(ErrorValue & 0x20, 0x20);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.Run(kOpBlankCheck), 0) << LastLog();

    const WriteRange& w = c.write;
    const std::vector<uint8_t> data = TestPattern(w.end - w.start + 1, 7);
    std::copy(data.begin(), data.end(), CodeBuffer + w.bufferStart);
    session.Range(w.start, w.end, w.bufferStart);
    EXPECT_EQ(session.Run(kOpWrite), 0) << LastLog();
    EXPECT_EQ(session.Run(kOpVerify), 0) << LastLog();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.memory->begin() + w.start));
    std::memset(CodeBuffer, 0, chip.memory->size());
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + w.start));
    session.sim.RemoveChip();
  }
}

}  // namespace

namespace {

// Unprotect clears every sector's protection, and reads the bits back.
TEST_F(PageBlockModuleTest, UnprotectClearsEverySector) {
  Use("4.00");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("MX29F1610"));
  InsertOnAdapterBus(session.sim, chip, "mx1611sop44");
  chip->Protect(3);
  chip->Protect(15);
  ASSERT_TRUE(session.Select("X", kMx1610));
  EXPECT_EQ(session.Run(kOpUnprotect), 0) << LastLog();
  for (int k = 0; k < 16; ++k) EXPECT_FALSE(chip->Protected(k)) << k;
  EXPECT_TRUE(session.PowerIsOff());
}

}  // namespace

namespace {

// The link's firmware-5 maps of these adapters are the wirings the simulator
// decodes under the same names.
TEST(PageBlockPinMaps, EachIsItsAdaptersWiring) {
  for (const char* name : {"mx1611sop44", "mx1615dip42", "intel48tsop16", "intel40ts08", "intel44sop",
                           "p28f001bxdip32", "tsop29cmd2aa", "tsop29cmd2aaa", "mx44sop02", "mbm44sop08",
                           "at27c4096dip40"}) {
    const FpgaStringEntry* entry = FindFpgaString(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(std::string(entry->text), AdapterBusPinMapText(*FindAdapterBusWiring(name))) << name;
  }
}

// A block that never gets ready: the erase fails at it, nothing left powered.
TEST_F(PageBlockModuleTest, ABlockThatNeverGetsReadyFailsTheErase) {
  Use("6.00");
  auto chip = BlockPart(session.sim, "28F160C3B", "intel48tsop16");
  chip->neverReady = true;
  ASSERT_TRUE(session.Select("X", "F640 1 #89 00 C3 88 mem=5 dly=1 oth=2 vcc=3300"));
  session.ui.log.clear();
  {
    SimulatorFaultsExpected faults("power goes while the planted chip still erases");
    EXPECT_EQ(session.Run(kOpErase), 1);
  }
  session.sim.errors.clear();
  EXPECT_EQ(LastLog(), "Ошибка очистки!");
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue & 0x80, 0) << "busy";
  EXPECT_TRUE(session.PowerIsOff());
}

// Model 2049 with the 8-bit TSOP40 row asks for the adapter's jumper at
// every selection; other rows and models do not.
TEST_F(PageBlockModuleTest, JumperLineOfModel2049) {
  const struct {
    int32_t model;
    const char* tail;
    int lines;
  } cases[] = {
      {2049, "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300", 2},
      {2049, kC3, 0},
      {3000, "F640 4 #89 D2 00 00 mem=4 dly=24 vcc=3300", 0},
  };
  for (const auto& c : cases) {
    session.scope.Assume(c.model, "4.00");
    session.ui.log.clear();
    ASSERT_TRUE(session.Select("X", c.tail));
    ASSERT_TRUE(session.Select("X", c.tail));
    const auto texts = session.ui.LogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("Close Exoda-40TS P20,P21")), c.lines)
        << c.model << " " << c.tail;
  }
}

}  // namespace
