// PALCE16V8, PALCE20V8 and PALCE22V10 against their models under the
// control-line configurations: round trips of a .JED file on the
// configuration files (firmware 4, and 2 where the second VPP pin is kept)
// and on our pin maps (firmware 6), planted cells found by fuse number,
// protect, an empty socket and a weak supply. The models are our reading (see
// palce.h): these round trips show that module and model agree, not that a
// real part is programmed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "shell/operations.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/palce.h"
#include "support/temp_folder.h"

namespace {

class PalceSession : public MemorySession {
 public:
  PalceSession(int32_t model, const char* firmware) : MemorySession(model) {
    scope.Assume(model, firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }
  // The part where the module's row puts it: the second adapter below model 3000.
  std::shared_ptr<Palce> Insert(const char* part, int32_t model) {
    const PalceDescription* found = FindPalcePart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Palce>(*found);
    const bool olderAdapter = found->pinCount == 20 && model < 3000;
    sim.InsertChip(chip, olderAdapter ? kPalce16v8Vtm2000Row : StandardSocketRow(chip->PinCount()));
    return chip;
  }
  static std::string Fuses(int n) { return std::string(reinterpret_cast<const char*>(CodeBuffer), size_t(n)); }
  static void Load(const std::string& fuses) { std::copy(fuses.begin(), fuses.end(), CodeBuffer); }
};

// Array and configuration fuses in a pattern that tells rows, positions and
// configuration cells apart; the fuses the modules never program stay '1'.
std::string PalcePattern(const PalceDescription& d, uint32_t seed) {
  std::string fuses(size_t(PalceFuseCount(d)), '1');
  uint32_t x = seed;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return (x >> 27) % 3 == 0 ? '0' : '1';
  };
  for (int r = 0; r < d.rows; ++r)
    for (int j = 0; j < d.rowBits; ++j) fuses[size_t(PalceArrayFuse(d, r, j))] = next();
  for (int address : {60, 61, 62, 63})
    for (int cell = 0; cell < 16; ++cell)
      if (const int f = PalceConfigFuse(d, address, cell); f >= 0) fuses[size_t(f)] = next();
  return fuses;
}

struct RoundTrip {
  const char* part;
  int32_t model;
  const char* firmware;
  const char* tail;
};
constexpr RoundTrip kRoundTrips[] = {
    {"PALCE16V8", 3000, "4.00", "PALCE16V8 1"},
    {"PALCE16V8", 3000, "6.00", "PALCE16V8 1"},
    {"PALCE16V8", 2009, "4.00", "PALCE16V8 1"},  // served as row 2
    {"PALCE16V8", 2009, "6.00", "PALCE16V8 1"},
    {"PALCE20V8", 3000, "4.00", "PALCE20V8 1"},
    {"PALCE20V8", 3000, "6.00", "PALCE20V8 1"},
    {"PALCE22V10", 3000, "2.00", "PALCE22V10 1 vp1=10000 vp2=10000"},
    {"PALCE22V10", 3000, "4.00", "PALCE22V10 1 vp1=9500 vp2=10000"},
    {"PALCE22V10", 3000, "6.00", "PALCE22V10 1 vp1=9500 vp2=10000"},
};


TEST(PalceRoundTrip, ErasesWritesVerifiesAndReadsBack) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.model) + " " + c.firmware);
    PalceSession session(c.model, c.firmware);
    auto chip = session.Insert(c.part, c.model);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    const PalceDescription& d = chip->description();
    const int count = PalceFuseCount(d);
    EXPECT_EQ(FuseMap.fuseCount, count);
    EXPECT_EQ(ChipInfo[lastCodeAddress], count);

    chip->fuses.Load(std::string(size_t(count), '0'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(count), '1'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    const std::string pattern = PalcePattern(d, uint32_t(count + c.model));
    TempFolder folder;
    ASSERT_EQ(ReadJedecFile(FuseMap, folder.Write("in.jed", JedecFile(pattern, d.rows))), LoadResult::kLoaded);
    ASSERT_EQ(PalceSession::Fuses(count), pattern);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->fuses.Fuses(), pattern);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, 8000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(PalceSession::Fuses(count), pattern);
    EXPECT_EQ(PalceSession::Fuses(6000).substr(size_t(count)), std::string(size_t(6000 - count), '1'));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// Pins the high voltage was routed to, through the VPP switch (0x14) or the
// second one (0x2B).
std::set<unsigned long> VppPinsRouted(const std::vector<std::string>& trace) {
  std::set<unsigned long> pins;
  for (const std::string& line : trace)
    for (const char* param : {"param 0x14 = ", "param 0x2B = "})
      if (line.rfind(param, 0) == 0)
        if (const unsigned long pin = std::stoul(line.substr(13), nullptr, 16) & 0x7F; pin != 0) pins.insert(pin);
  return pins;
}

// A chip written with the pattern; `fuse` (if any) stuck at `level`, the
// pattern giving it the other, which the write's own read-back finds there.
struct Written {
  PalceSession session;
  std::shared_ptr<Palce> chip;
  std::string pattern;
  int count = 0;
  Written(const RoundTrip& c, int fuse = -1, int level = 0) : session(c.model, c.firmware) {
    chip = session.Insert(c.part, c.model);
    EXPECT_TRUE(session.Select(c.part, c.tail));
    count = PalceFuseCount(chip->description());
    pattern = PalcePattern(chip->description(), 11);
    if (fuse >= 0) {
      pattern[size_t(fuse)] = level ? '0' : '1';
      chip->fuses.StickCell(fuse, level);
    }
    PalceSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), fuse >= 0 ? 1 : 0);
    if (fuse >= 0) {
      EXPECT_EQ(ErrorAddress, fuse);
    }
    session.ui.log.clear();
    session.ui.messages.clear();
  }
  bool PowerIsOff() const { return session.sim.PinsCarryingSupply().empty(); }
};

constexpr const RoundTrip& k16v8 = kRoundTrips[0];        // 3000, firmware 4
constexpr const RoundTrip& k16v8Older = kRoundTrips[3];   // 2009, pin map
constexpr const RoundTrip& k20v8 = kRoundTrips[5];        // pin map
constexpr const RoundTrip& k22v10Equal = kRoundTrips[6];  // firmware 2
constexpr const RoundTrip& k22v10 = kRoundTrips[7];       // -25, firmware 4
constexpr const RoundTrip& k22v10Map = kRoundTrips[8];    // -25, pin map

// Verify stops at a cell that did not take, named by its JEDEC fuse: the
// first and last positions of a 64-bit row, the end of every 22V10 segment
// (each read on its own output), and a configuration cell of each kind.
TEST(PalceRoundTrip, VerifyNamesAPlantedCellByItsFuseNumber) {
  struct Planted {
    const RoundTrip& chip;
    int fuse;
    std::vector<std::string> log;
  };
  std::vector<Planted> cases = {
      {k16v8, 7 * 32 + 5, {"Ошиб. на: L0229"}},  // row 5, position 7
      {k16v8, 63 * 32 + 30, {"Ошиб. на: L2046"}},  // row 30, position 63
      {k16v8Older, 2048 + 3, {"Ошиб. на: L2051"}},  // XOR of output 3
      {k16v8Older, 2048 + 145, {"Ошиб. на: L2193"}},  // AC0
      {k20v8, 63 * 40 + 39, {"Ошиб. на: L2559"}},  // row 39, position 63
      {k20v8, 2560 + 72 + 7, {"Ошиб. на: L2639"}},  // AC1 of the last output
      {k22v10Equal, 5811, {"Ошибка конф-ции!", "Ошиб. на: L5811"}},
      {k22v10Map, 5827, {"Ошибка конф-ции!", "Ошиб. на: L5827"}},
  };
  const int segmentEnds[] = {9, 20, 33, 48, 65, 82, 97, 110, 121, 131};
  for (int k = 0; k < 10; ++k) {
    char log[32];
    const int fuse = 44 * segmentEnds[k] + 4 * k + 3;
    std::snprintf(log, sizeof log, "Ошиб. на: L%04d", fuse);
    cases.push_back({k22v10, fuse, {log}});
  }
  int level = 0;
  for (const Planted& c : cases) {
    SCOPED_TRACE(std::string(c.chip.part) + " " + c.chip.firmware + " fuse " + std::to_string(c.fuse));
    level ^= 1;
    Written t(c.chip, c.fuse, level);
    EXPECT_EQ(t.session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, c.fuse);
    EXPECT_EQ(ErrorValue, level);
    EXPECT_EQ(t.session.ui.LogTexts(), c.log);
    EXPECT_TRUE(t.PowerIsOff());
    // Read shows the stuck level at that fuse and the pattern elsewhere.
    std::string shown = t.pattern;
    shown[size_t(c.fuse)] = char('0' + level);
    EXPECT_EQ(t.session.Run(kOpRead), 0);
    EXPECT_EQ(PalceSession::Fuses(t.count), shown);
  }
}

// A protected chip reads erased, which read and verify say may be the
// protection: a verify against what the read took passes saying so, one
// against the image fails at the first programmed fuse in the order rows are
// read, until an erase clears the protection.
TEST(PalceRoundTrip, AProtectedChipFailsVerifyUntilErased) {
  for (const RoundTrip* c : {&k16v8, &k16v8Older, &k20v8, &k22v10Equal, &k22v10Map}) {
    SCOPED_TRACE(std::string(c->part) + " " + c->firmware);
    Written t(*c);
    const PalceDescription& d = t.chip->description();
    EXPECT_EQ(t.session.Run(kOpProtect), 0);
    EXPECT_TRUE(t.chip->fuses.Secured());
    EXPECT_EQ(t.chip->fuses.Fuses(), t.pattern);
    std::memset(CodeBuffer, 0, 8000);
    EXPECT_EQ(t.session.Run(kOpRead), 1);
    EXPECT_EQ(t.session.ui.LogTexts().back(), "Возможно не снята защита ИМС!");
    EXPECT_EQ(PalceSession::Fuses(t.count), std::string(size_t(t.count), '1'));
    // Verified against what the read took, it passes, and says what that may be.
    t.session.ui.log.clear();
    EXPECT_EQ(t.session.Run(kOpVerify), 0);
    ReportResult(ErrorFlag);
    EXPECT_EQ(t.session.ui.LogTexts(),
              (std::vector<std::string>{"Возможно не снята защита ИМС!", "Сделано. Возможно не снята защита ИМС!"}));

    PalceSession::Load(t.pattern);
    int firstZero = -1;
    for (int r = 0; firstZero < 0 && r < d.rows; ++r)
      for (int j = 0; firstZero < 0 && j < d.rowBits; ++j)
        if (t.pattern[size_t(PalceArrayFuse(d, r, j))] == '0') firstZero = PalceArrayFuse(d, r, j);
    EXPECT_EQ(t.session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, firstZero);
    EXPECT_EQ(ErrorValue, 1);
    EXPECT_EQ(t.session.ui.LogTexts().back(), "Возможно не снята защита ИМС!");
    EXPECT_EQ(t.session.Run(kOpErase), 0);
    EXPECT_FALSE(t.chip->fuses.Secured());
    EXPECT_EQ(t.session.Run(kOpBlankCheck), 0);
    EXPECT_TRUE(t.PowerIsOff());
  }
}

// Protect on a chip that reads erased could not show the security take:
// refused, the chip left as it was.
TEST(PalceRoundTrip, ProtectOnAnErasedChipIsRefused) {
  for (const RoundTrip* c : {&k16v8, &k20v8, &k22v10Equal}) {
    SCOPED_TRACE(std::string(c->part) + " " + c->firmware);
    PalceSession session(c->model, c->firmware);
    auto chip = session.Insert(c->part, c->model);
    ASSERT_TRUE(session.Select(c->part, c->tail));
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LogTexts().back(),
              "Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!");
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_TRUE(session.sim.PinsCarryingSupply().empty());
  }
}

// No PALCE20V8 in the socket: every operation stops at the presence sample,
// the high voltage never reaching the programming pin.
TEST(PalceRoundTrip, AnEmptySocketIsFoundBeforeProgrammingLevels) {
  PalceSession session(k20v8.model, k20v8.firmware);
  ASSERT_TRUE(session.Select(k20v8.part, k20v8.tail));
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    session.ui.log.clear();
    ErrorFlag = 0;
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Не найдена ИМС!"});
    EXPECT_EQ(VppPinsRouted(session.sim.trace), std::set<unsigned long>{10});  // the presence pin only
    EXPECT_TRUE(session.sim.PinsCarryingSupply().empty());
  }
}

// A weak supply ends every operation before any high voltage is routed,
// power off, the chip untouched.
TEST(PalceRoundTrip, AWeakSupplyEndsEveryOperationBeforeVpp) {
  for (const RoundTrip* c : {&k16v8, &k16v8Older, &k20v8, &k22v10Equal, &k22v10}) {
    SCOPED_TRACE(std::string(c->part) + " " + std::to_string(c->model) + " " + c->firmware);
    Written t(*c);
    t.session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
      SCOPED_TRACE(op);
      t.session.sim.ClearRecord();
      EXPECT_EQ(t.session.Run(op), 1);
      EXPECT_TRUE(VppPinsRouted(t.session.sim.trace).empty());
      EXPECT_TRUE(t.PowerIsOff());
    }
    EXPECT_EQ(t.chip->fuses.Fuses(), t.pattern);
    EXPECT_FALSE(t.chip->fuses.Secured());
  }
}

}  // namespace
