// The erasable fuse array's own rules: erased cells read 1, programming only
// clears, a bulk erase sets every cell and opens a secured chip, a secured chip
// shows only its readable fuses, nothing changes without VCC and VPP in their
// windows, and the power order is watched.
#include "sim/chips/fuse_array.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr FuseSupplyRules kRules = {4750, 5250, 11500, 12500};

// 32 fuses; 24..31 stay readable on a secured chip. Keeps the broken rules
// it reports.
struct Array : FuseArray {
  Array() : FuseArray(32, kRules, [this](std::string text) { broken.push_back(std::move(text)); }, 24, 8) {}
  std::vector<std::string> broken;
};

// The broken rules the array reported since the last call.
std::vector<std::string> Violations(Array& a) { return std::exchange(a.broken, {}); }

TEST(FuseArrayTest, ProgrammingOnlyClearsAndOnlyABulkEraseSets) {
  Array a;
  EXPECT_EQ(a.Fuses(), std::string(32, '1'));
  a.Supplies(5000, 12000);
  ASSERT_TRUE(a.AtVpp());
  EXPECT_TRUE(a.Program(3));
  EXPECT_TRUE(a.Program(30));
  EXPECT_EQ(a.Cell(3), 0);
  EXPECT_EQ(a.Read(30), 0);
  EXPECT_EQ(a.Cell(4), 1);
  EXPECT_TRUE(a.Program(3));  // programming again leaves it programmed
  EXPECT_EQ(a.Cell(3), 0);

  EXPECT_TRUE(a.BulkErase());
  EXPECT_EQ(a.Fuses(), std::string(32, '1'));
  EXPECT_EQ(a.eraseCount, 1);
  EXPECT_TRUE(Violations(a).empty());
}

TEST(FuseArrayTest, ASecuredChipShowsOnlyItsReadableFusesUntilErased) {
  Array a;
  a.Supplies(5000, 12000);
  a.Program(5);
  a.Program(25);
  EXPECT_TRUE(a.Secure());
  EXPECT_TRUE(a.Secured());
  EXPECT_EQ(a.Read(5), 1);   // the array reads erased
  EXPECT_EQ(a.Cell(5), 0);   // but still holds its data
  EXPECT_EQ(a.Read(25), 0);  // the signature stays readable
  a.Program(6);
  EXPECT_EQ(a.Read(6), 1);
  a.BulkErase();
  EXPECT_FALSE(a.Secured());
  EXPECT_EQ(a.Fuses(), std::string(32, '1'));
}

TEST(FuseArrayTest, NothingChangesWithoutVccAndVppInTheirWindows) {
  struct Case {
    int vccMv, vppMv;
  } cases[] = {{5000, 0}, {5000, 11000}, {4500, 12000}, {0, 0}};
  for (const Case& c : cases) {
    Array a;
    a.Supplies(c.vccMv, c.vppMv);
    EXPECT_FALSE(a.AtVpp()) << c.vccMv << " " << c.vppMv;
    EXPECT_FALSE(a.Program(1));
    EXPECT_FALSE(a.Secure());
    EXPECT_FALSE(a.BulkErase());
    EXPECT_EQ(a.Fuses(), std::string(32, '1'));
    EXPECT_FALSE(a.Secured());
  }
}

TEST(FuseArrayTest, TheSupplyOrderIsWatched) {
  Array good;
  good.Supplies(5000, 0);
  good.Supplies(5000, 12000);
  good.Supplies(5000, 0);
  good.Supplies(0, 0);
  EXPECT_TRUE(Violations(good).empty());

  Array early;
  early.Supplies(0, 12000);
  early.Supplies(5000, 12000);
  const std::vector<std::string> earlyBroken = Violations(early);
  ASSERT_EQ(earlyBroken.size(), 1u);
  EXPECT_EQ(earlyBroken[0], "VPP 12000 mV applied without VCC");

  Array late;
  late.Supplies(5000, 12000);
  late.Supplies(0, 12000);
  const std::vector<std::string> lateBroken = Violations(late);
  ASSERT_EQ(lateBroken.size(), 1u);
  EXPECT_NE(lateBroken[0].find("VCC left its window"), std::string::npos);

  Array over;
  over.Supplies(5000, 16500);
  EXPECT_FALSE(over.AtVpp());
  const std::vector<std::string> overBroken = Violations(over);
  ASSERT_EQ(overBroken.size(), 1u);
  EXPECT_NE(overBroken[0].find("above the part's 12500 mV"), std::string::npos);
}

TEST(FuseArrayTest, PlantedFaultsStuckCellsAndAnEraseThatNeverEnds) {
  Array a;
  a.StickCell(7, 1);
  a.StickCell(8, 0);
  a.Supplies(5000, 12000);
  a.Program(7);
  EXPECT_EQ(a.Cell(7), 1);
  a.BulkErase();
  EXPECT_EQ(a.Cell(8), 0);

  a.eraseNeverEnds = true;
  a.Program(1);
  EXPECT_TRUE(a.BulkErase());
  EXPECT_TRUE(a.Erasing());
  EXPECT_EQ(a.Read(2), 0);  // nothing reads erased while it runs
  EXPECT_EQ(a.Cell(1), 0);  // and nothing was erased
  EXPECT_FALSE(a.Program(3));
  EXPECT_EQ(a.eraseCount, 2);

  a.eraseNeverEnds = false;  // a good chip again
  a.BulkErase();
  EXPECT_FALSE(a.Erasing());
  EXPECT_EQ(a.Read(1), 1);
}

TEST(FuseArrayTest, LoadAndFusesSpeakJedecCharacters) {
  Array a;
  a.Load("0101");
  EXPECT_EQ(a.Fuses().substr(0, 6), "010111");
}

TEST(PulseTimerTest, FiresOnceWhenTheConditionHeldLongEnough) {
  PulseTimer t;
  EXPECT_FALSE(t.Held(true, 100, 50));
  EXPECT_FALSE(t.Held(true, 149, 50));
  EXPECT_TRUE(t.Held(true, 150, 50));
  EXPECT_FALSE(t.Held(true, 400, 50));  // once per pulse
  EXPECT_FALSE(t.Held(false, 401, 50));
  EXPECT_FALSE(t.Held(true, 500, 50));  // a new pulse counts from its start
  EXPECT_TRUE(t.Held(true, 550, 50));
}

}  // namespace
