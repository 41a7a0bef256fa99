// The SN8P1 one-time part at the wire: both ways of taking a word, cells that
// only take bits, the lock, the entry and pulse rules, and planted faults.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sonix_wire.h"

namespace {

// Seats an Sn8p1Otp model in a simulated link and sends it command streams through Sn8p1Wire, then
// compares the words read with the model's cells and its list of errors. The constructor sets up
// the link, seats the chip and selects the wire, so a test can write at once. The interface kind
// goes to both chip and wire, because the two must agree on how a word is split.
struct Sn8p1Bench {
  Sn8p1Bench(const char* name, Sn8p1Interface kind)
      : part(*FindSn8p1Part(name)), wire(Sn8p1Supplies(part), kind == Sn8p1Interface::kHalfSelect) {
    scope.Assume(3000, "4.00");
    chip = SeatSn8p1(scope, part, kind);
    wire.Select();
  }
  SimLinkScope scope{3000, "4.00"};
  // The part has to be declared before the wire, whose initializer takes its supplies from it.
  Sn8p1Part part;
  Sn8p1Wire wire;
  std::shared_ptr<Sn8p1Otp> chip;
};

TEST(Sn8p1Otp, BothKindsTakeWordsAndOnlyClearBits) {
  for (Sn8p1Interface kind : {Sn8p1Interface::kByteSteps, Sn8p1Interface::kHalfSelect}) {
    SCOPED_TRACE(kind == Sn8p1Interface::kByteSteps ? "byte steps" : "half select");
    Sn8p1Bench b("SN8P1602", kind);
    b.wire.Write({0xF0F0, 0x1234});
    EXPECT_EQ(b.chip->words[1], 0x1234);
    // The second pass only clears bits: 0xF0F0 & 0xFF0F = 0xF000, and 0xFFFF leaves 0x1234 alone.
    // The third word was not written and reads blank.
    b.wire.Write({0xFF0F, 0xFFFF});
    EXPECT_EQ(b.wire.Read(3), (std::vector<uint16_t>{0xF000, 0x1234, 0xFFFF}));
    // The pointer starts again at 0 at each entry and steps once per byte or per word.
    EXPECT_EQ(b.chip->Pointer(), kind == Sn8p1Interface::kByteSteps ? 6u : 3u);
    EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  }
}

// The two kinds differ on the wire: a stream of the other kind misplaces bytes.
TEST(Sn8p1Otp, AStreamOfTheOtherKindDoesNotRoundTrip) {
  Sn8p1Bench b("SN8P1604", Sn8p1Interface::kHalfSelect);
  // This second wire talks to the same chip in byte steps while the chip expects half select. Only
  // the mismatch is checked, not where the bytes land.
  Sn8p1Wire bytes(Sn8p1Supplies(b.part), false);
  bytes.Write({0x1234, 0x5678});
  EXPECT_NE(b.wire.Read(2), (std::vector<uint16_t>{0x1234, 0x5678}));
}

TEST(Sn8p1Otp, LockHidesEveryByteFromTheNextEntry) {
  Sn8p1Bench b("SN8P1602", Sn8p1Interface::kByteSteps);
  std::vector<uint16_t> image(b.part.words, 0xFFFF);
  image[0] = 0x0102;
  // The lock is a single bit of the last word, and clearing it is an ordinary write, so word 0 of
  // the same image is still stored.
  image.back() = uint16_t(0xFFFF & ~kSn8p1LockBit);
  b.wire.Write(image);
  EXPECT_TRUE(b.chip->Locked());
  EXPECT_EQ(b.chip->words[0], 0x0102);
  // Once locked, the chip answers 0x0000 for every word, including word 0, whose cell still holds
  // 0x0102.
  EXPECT_EQ(b.wire.Read(b.part.words), std::vector<uint16_t>(b.part.words, 0x0000));
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(Sn8p1Otp, BrokenRulesAreReportedAndStoreNothing) {
  using High = void (*)(int);
  const High high = Sn8p1Wire::High, low = Sn8p1Wire::Low;
  const struct {
    const char* what;
    // std::function is needed because some of these lambdas capture `high` and `low`.
    std::function<void(Sn8p1Wire&, const SonixSupplies&)> stream;
    const char* error;
  } cases[] = {
      {"VPP before VDD", [](Sn8p1Wire&, const SonixSupplies& s) {
         SetVppPin(s.vpp);
         SetVccPin(s.vcc);
         SetVppPin(0);
         SetVccPin(0);
       }, "VPP before VDD"},
      {"EN falls as VPP rises", [&](Sn8p1Wire&, const SonixSupplies& s) {
         high(5);
         SetVccPin(s.vcc);
         QueueVppPin(s.vpp);
         low(5);
         FlushCommands();
         SetVppPin(0);
         SetVccPin(0);
       }, "before it settled"},
      {"a pulse with R/W high", [&](Sn8p1Wire& w, const SonixSupplies&) {
         w.Enter();
         high(1);
         low(9);
         PutCmd1(0x1A);
         high(9);
         w.Off();
       }, "R/W high"},
      {"a short pulse", [](Sn8p1Wire& w, const SonixSupplies&) { w.Write({0x0000}, 1); }, "shorter than"},
      {"VDD off under VPP", [](Sn8p1Wire& w, const SonixSupplies&) {
         w.Enter();
         SetVccPin(0);
         SetVppPin(0);
       }, "VDD removed while VPP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sn8p1Bench b("SN8P1702A", Sn8p1Interface::kByteSteps);
    c.stream(b.wire, Sn8p1Supplies(b.part));
    // Sends whatever a stream left queued, so that its errors are recorded before they are
    // counted.
    FlushCommands();
    // At least one match is asked for, as a stream may trip the same rule more than once.
    EXPECT_GE(SonixErrors(b.scope.sim, c.error), 1) << (b.scope.sim.errors.empty() ? "" : b.scope.sim.errors[0]);
    EXPECT_EQ(b.chip->words[0], kSn8p1Blank);
    b.scope.sim.errors.clear();
  }
}

TEST(Sn8p1Otp, PlantedFaults) {
  Sn8p1Bench b("SN8P160X", Sn8p1Interface::kHalfSelect);
  // Bit 8 of word 1 is held at 0, so a blank 0xFFFF reads 0xFEFF.
  b.chip->faults.stuck.push_back({1, 0x0100, 0x0000});
  b.wire.Write({0xFFFF, 0xFFFF});
  EXPECT_EQ(b.wire.Read(2), (std::vector<uint16_t>{0xFFFF, 0xFEFF}));
  // A part that never enters writer mode drives nothing: the pins read high.
  b.chip->faults.silent = true;
  // A silent chip also ignores writes and reports no error, so the failure shows only in the data.
  b.wire.Write({0x0000});
  EXPECT_EQ(b.chip->words[0], 0xFFFF);
  EXPECT_EQ(b.wire.Read(1), std::vector<uint16_t>{0xFFFF});
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

}  // namespace
