// GAL3M against the 16V8/20V8 models: round trips of every pin-out, the first
// failing fuse by its JEDEC number, security (and a verify over what it shows), an erase that never ends, a weak
// supply, and a map it cannot program. The models' pins, rows, strobes and
// security are documented (the original GAL16V8/20V8's configuration-row order
// is not: their round trips prove nothing about it); levels and times are ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "shell/operations.h"

namespace {

struct GalCase {
  const char* part;
  const char* tail;
};
constexpr GalCase kGalCases[] = {
    {"GAL16V8", "GAL3M 1"},  {"GAL16V8B", "GAL3M 3"}, {"GAL16V8D", "GAL3M 10"}, {"GAL20V8", "GAL3M 4"},
    {"GAL20V8B", "GAL3M 6"}, {"ATF16V8B", "GAL3M 8"}, {"ATF20V8B", "GAL3M 9"},
};

TEST(Gal3m, ErasesWritesVerifiesAndReadsBackEveryPart) {
  for (const GalCase& c : kGalCases) {
    SCOPED_TRACE(c.part);
    GalSession session;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    const GalDescription& d = chip->description();
    const int count = GalFuseCount(d);
    EXPECT_EQ(FuseMap.fuseCount, count);
    EXPECT_EQ(FuseMap.fusesPerRow, d.rows);
    EXPECT_EQ(ChipInfo[lastCodeAddress], 70 * d.rows);
    EXPECT_EQ(ChipInfo[bufferKind], 1);

    chip->fuses.Load(std::string(size_t(count), '0'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(count), '1'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    const std::string pattern = GalPattern(d, uint32_t(count));
    GalSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->fuses.Fuses(), pattern);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, 8000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(GalSession::Fuses(count), pattern);
    EXPECT_EQ(GalSession::Fuses(6000).substr(size_t(count)), std::string(size_t(6000 - count), '1'));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.ui.messages.empty());
  }
}

// A 16V8 written with the pattern, then `fuse` stuck at the level the pattern does not give it.
struct Stuck16V8 {
  GalSession session;
  std::shared_ptr<GalV8> chip = session.Insert("GAL16V8");
  std::string pattern;
  explicit Stuck16V8(int fuse = -1) {
    EXPECT_TRUE(session.Select("GAL16V8", "GAL3M 1"));
    pattern = GalPattern(chip->description(), 7);
    if (fuse >= 0) pattern[size_t(fuse)] = '1';
    GalSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    if (fuse >= 0) chip->fuses.StickCell(fuse, 0);
    session.ui.log.clear();
    session.ui.messages.clear();
  }
};

// The write reads every row back: a cell that does not take (array, user
// signature, configuration row) fails it at its fuse, on every part; so does a
// chip that was not erased, since programming only clears cells.
TEST(Gal3m, WriteReadsEveryRowBack) {
  for (const GalCase& c : kGalCases) {
    const GalDescription& d = *FindGalPart(c.part);
    const int f = GalFirstAfterArray(d);
    const struct {
      int fuse;
      std::string log;
    } faults[] = {
        {GalArrayFuse(d, 5, 2), FailedFuseLine(GalArrayFuse(d, 5, 2))},
        {GalSignatureFuse(d, 9), FailedFuseLine(GalSignatureFuse(d, 9))},
        {f + 145, "Ошиб. конфиг!"},
    };
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(c.part) + ", fuse " + std::to_string(fault.fuse));
      GalSession session;
      auto chip = session.Insert(c.part);
      ASSERT_TRUE(session.Select(c.part, c.tail));
      chip->fuses.StickCell(fault.fuse, 1);
      std::string pattern = GalPattern(d, 3);
      pattern[size_t(fault.fuse)] = '0';
      GalSession::Load(pattern);
      EXPECT_EQ(session.Run(kOpWrite), 1);
      EXPECT_EQ(ErrorAddress, fault.fuse);
      EXPECT_EQ(ErrorValue, 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{fault.log});
      EXPECT_TRUE(session.PowerIsOff());
    }
  }

  // Another map written over a chip that was not erased.
  Stuck16V8 t;
  std::string other = GalPattern(t.chip->description(), 8);
  int first = -1;  // row 0 first, position by position
  for (int r = 0; first < 0 && r < 32; ++r)
    for (int b = 0; first < 0 && b < 64; ++b)
      if (t.pattern[size_t(b * 32 + r)] == '0' && other[size_t(b * 32 + r)] == '1') first = b * 32 + r;
  GalSession::Load(other);
  EXPECT_EQ(t.session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, first);
  EXPECT_EQ(ErrorValue, 0);
}

// Protect checks what security does: the array then reads all intact. A
// security cell that does not set fails; so does a chip that shows that before
// (blank, secured already, or no chip at all), as it cannot show it took.
// Documented: the cell takes a 1 on row 61, which the model holds to.
TEST(Gal3m, ProtectChecksThatTheArrayIsHidden) {
  const std::string unseen = "Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!";
  {
    Stuck16V8 t;
    t.chip->fuses.securityNeverSets = true;
    EXPECT_EQ(t.session.Run(kOpProtect), 1);
    EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{"Ошибка защиты!"});
    EXPECT_TRUE(t.session.PowerIsOff());
    t.chip->fuses.securityNeverSets = false;
    EXPECT_EQ(t.session.Run(kOpProtect), 0);
    EXPECT_TRUE(t.chip->fuses.Secured());
    t.session.ui.log.clear();
    EXPECT_EQ(t.session.Run(kOpProtect), 1);
    EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{unseen});
  }
  GalSession session;
  ASSERT_TRUE(session.Select("GAL16V8", "GAL3M 1"));
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{unseen});
  EXPECT_TRUE(session.PowerIsOff());
}

// Every row of the array is read for the secured pattern, not the first
// alone: a map that leaves row 0 blank is protected, and its security cell
// that does not set is found.
TEST(Gal3m, ProtectLooksAtEveryRowNotTheFirst) {
  for (const bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "security sets" : "security never sets");
    GalSession session;
    auto chip = session.Insert("GAL16V8");
    ASSERT_TRUE(session.Select("GAL16V8", "GAL3M 1"));
    const GalDescription& d = chip->description();
    std::string pattern = GalPattern(d, 11);
    for (int b = 0; b < kGalRowBits; ++b) pattern[size_t(GalArrayFuse(d, 0, b))] = '1';
    GalSession::Load(pattern);
    ASSERT_EQ(session.Run(kOpWrite), 0);
    chip->fuses.securityNeverSets = !takes;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpProtect), takes ? 0 : 1);
    EXPECT_EQ(session.ui.LogTexts(), takes ? std::vector<std::string>{} : std::vector<std::string>{"Ошибка защиты!"});
    EXPECT_EQ(chip->fuses.Secured(), takes);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Each line drives the level its name gives: the GAL16V8D line 10 V, not 12 V.
TEST(Gal3m, EachLineDrivesTheLevelItNames) {
  const struct {
    const char* part;
    const char* tail;
    int vppMv;
  } cases[] = {{"GAL16V8", "GAL3M 1", 16500}, {"GAL20V8B", "GAL3M 6", 14000}, {"GAL16V8D", "GAL3M 10", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    GalSession session;
    session.Insert(c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    EXPECT_EQ(session.sim.vppMv, c.vppMv);
  }
}

TEST(Gal3m, VerifyNamesTheFirstFailingFuseByItsJedecNumber) {
  const struct {
    int fuse;
    const char* log;
  } cases[] = {
      {69, "Ошиб. на: L0069"},      // row 5, position 2
      {2048 + 8 + 5, "Ошиб. на: L2061"},  // a cell of the user signature
      {2048 + 145, "Ошиб. конфиг!"},     // AC0 in the configuration row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fuse);
    Stuck16V8 t(c.fuse);
    EXPECT_EQ(t.session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, c.fuse);
    EXPECT_EQ(ErrorValue, 0);
    EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{c.log});
    EXPECT_TRUE(t.session.PowerIsOff());
  }
}

// Write sends bit 0 of each byte; a byte that is not a fuse never verifies.
TEST(Gal3m, AByteThatIsNoFuseIsWrittenAsItsBitZeroAndNeverVerifies) {
  Stuck16V8 t;
  t.pattern[100] = 'x';
  GalSession::Load(t.pattern);
  EXPECT_EQ(t.session.Run(kOpWrite), 0);
  EXPECT_EQ(t.chip->fuses.Cell(100), 0);
  EXPECT_EQ(t.session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 100);
}

TEST(Gal3m, ASecuredChipReadsErasedButItsSignatureUntilErased) {
  Stuck16V8 t;
  const GalDescription& d = t.chip->description();
  EXPECT_EQ(t.session.Run(kOpProtect), 0);
  EXPECT_TRUE(t.chip->fuses.Secured());
  std::memset(CodeBuffer, 0, 6000);
  // What the chip shows is taken, and the read says it may be the security.
  t.session.ui.log.clear();
  EXPECT_EQ(t.session.Run(kOpRead), 1);
  EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{"Возможно не снята защита ИМС!"});
  std::string shown(size_t(GalFuseCount(d)), '1');
  for (int i = 0; i < 64; ++i) shown[size_t(GalSignatureFuse(d, i))] = t.pattern[size_t(GalSignatureFuse(d, i))];
  EXPECT_EQ(GalSession::Fuses(GalFuseCount(d)), shown);
  // Verified against what the read took, it passes, and says what that may be.
  t.session.ui.log.clear();
  EXPECT_EQ(t.session.Run(kOpVerify), 0);
  ReportResult(ErrorFlag);
  EXPECT_EQ(t.session.ui.LogTexts(),
            (std::vector<std::string>{"Возможно не снята защита ИМС!", "Сделано. Возможно не снята защита ИМС!"}));

  GalSession::Load(t.pattern);
  t.session.ui.log.clear();
  EXPECT_EQ(t.session.Run(kOpVerify), 1);
  EXPECT_EQ(t.session.ui.LogTexts().back(), "Возможно не снята защита ИМС!");
  int firstZero = -1;  // rows are compared in turn: row 0 first, position by position
  for (int f = 0; firstZero < 0 && f < 64 * d.rows; f += d.rows)
    if (t.pattern[size_t(f)] == '0') firstZero = f;
  EXPECT_EQ(ErrorAddress, firstZero);
  EXPECT_EQ(t.session.Run(kOpErase), 0);
  EXPECT_FALSE(t.chip->fuses.Secured());
  EXPECT_EQ(t.session.Run(kOpBlankCheck), 0);
}

TEST(Gal3m, AnEraseThatNeverEndsFailsAfterThreePulses) {
  Stuck16V8 t;
  t.chip->fuses.eraseNeverEnds = true;
  const int before = t.chip->fuses.eraseCount;
  t.session.sim.ClearRecord();
  EXPECT_EQ(t.session.Run(kOpErase), 1);
  EXPECT_EQ(t.chip->fuses.eraseCount - before, 3);
  EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{"Ошибка очистки!"});
  EXPECT_GE(std::count(t.session.sim.trace.begin(), t.session.sim.trace.end(), "wait long"), 300);
  EXPECT_TRUE(t.session.PowerIsOff());
}

// A weak supply ends every operation before VPP reaches the chip, power off.
TEST(Gal3m, AWeakSupplyEndsEveryOperationBeforeVpp) {
  Stuck16V8 t;
  t.session.sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    t.session.sim.ClearRecord();
    EXPECT_EQ(t.session.Run(op), 1);
    EXPECT_FALSE(RoutesVpp(t.session.sim.trace));
    EXPECT_TRUE(t.session.PowerIsOff());
  }
  EXPECT_EQ(t.chip->fuses.Fuses(), t.pattern);
}

// The configuration row this write sends keeps every product term: a map that
// disables one is refused before anything is sent.
TEST(Gal3m, AMapThatDisablesAProductTermIsRefused) {
  Stuck16V8 t;
  std::string map = GalPattern(t.chip->description(), 9);
  map[2048 + 80 + 3] = '0';
  GalSession::Load(map);
  t.session.sim.ClearRecord();
  EXPECT_EQ(t.session.Run(kOpWrite), 1);
  EXPECT_TRUE(t.session.sim.trace.empty());
  EXPECT_EQ(t.session.ui.LogTexts(),
            std::vector<std::string>{"Запрет термов не поддерживается!"});
  EXPECT_EQ(t.chip->fuses.Fuses(), t.pattern);
}

}  // namespace
