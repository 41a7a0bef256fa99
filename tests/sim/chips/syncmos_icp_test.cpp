// The SyncMOS in-circuit model through the simulated programmer: the entry key
// and its answers, a round trip of code and options in every placement, bits
// only cleared, protection, the gap of the 2051, and the rules a wire can break.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../syncmos_host.h"
#include "../two_wire_host.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/syncmos_icp.h"
#include "support/sim_link.h"

namespace {

// True when one of the errors contains the text anywhere in it, so a test can name the telling
// part of a message. An empty list gives false.
bool Has(const std::vector<std::string>& errors, const std::string& text) {
  for (const std::string& e : errors) {
    if (e.find(text) != std::string::npos) return true;
  }
  return false;
}

// Neighbouring bytes differ by 37 or 38, and each block of 32 adds one more, so shifted or
// repeated data cannot compare equal by chance. The cast wraps: with seed 0x11 byte 1 is 0x36 and
// byte 32 is 17 + 1184 + 1 = 1202, stored as 0xB2.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < count; ++k) bytes.push_back(uint8_t(seed + k * 37 + (k >> 5)));
  return bytes;
}

// One placement: the configuration to load, the part to insert, and the pin numbers the host
// drives, with scl kept for polling the clock.
struct Seat {
  const char* configuration;
  const char* part;
  int vcc, gnd, scl;
};
// Tests pick entries by index: Bench takes entry 0 by default and the gap test takes entry 8, the
// SM39R2051. Append new placements at the end, or those tests run on another part.
const Seat kSeats[] = {
    {"sm59r09a5icp_40pin", "SM59R09A5", 40, 20, 29}, {"sm59r09a5icp_44pin", "SM59R09A5", 42, 20, 30},
    {"sm59r09a5icp_48pin", "SM59R09A5", 43, 19, 31}, {"sm39r_59r_icp", "SM59R09A5", 21, 0, 24},
    {"sm39r40pin", "SM39R16A2", 40, 20, 29},         {"sm39r28pin", "SM39R12A2", 30, 10, 15},
    {"sm39r24pin", "SM39R08A2", 26, 14, 19},         {"SM39R4051(DIP20)", "SM39R4051", 30, 20, 23},
    {"sm39r_59r_icp", "SM39R2051", 21, 0, 24},
};

// The configuration is loaded before the chip goes in. A failed insertion marks the test as
// failed, but the chip is still returned and the test runs on.
std::shared_ptr<SyncmosIcpChip> Seated(SimLinkScope& scope, const Seat& seat) {
  scope.Assume(3000, "4.00");
  LoadTwoWireConfiguration(seat.configuration);
  auto chip = MakeSyncmosIcp(seat.part);
  EXPECT_TRUE(InsertSyncmosIcp(scope.sim, chip, seat.configuration));
  return chip;
}

// A powered-off chip in its placement together with the host that drives it. The seat is held by
// reference, so it must outlive the bench, as the entries of kSeats do.
struct Bench {
  explicit Bench(const Seat& s = kSeats[0]) : seat(s), chip(Seated(scope, seat)), host{seat.vcc, seat.gnd} {}
  // Members are built in the order declared here, whatever the initialiser list says. The scope
  // and the seat must stay ahead of the chip, because Seated uses both.
  SimLinkScope scope{3000, "4.00"};
  const Seat& seat;
  std::shared_ptr<SyncmosIcpChip> chip;
  SyncmosHost host;
};

TEST(SyncmosIcpChip, RoundTripInEveryPlacement) {
  for (const Seat& seat : kSeats) {
    SCOPED_TRACE(std::string(seat.configuration) + " " + seat.part);
    Bench b(seat);
    // Filled with zeros first, so that the 0xFF read after the erase proves the erase ran.
    b.chip->Code().assign(b.chip->Code().size(), 0x00);
    b.host.PowerUp();
    // The four answers tell the outcomes apart: 0, 1, 1, 0 is a key taken, a last 1 is a key
    // refused, and four ones mean nobody answered.
    EXPECT_EQ(b.host.Enter(), (std::vector<uint8_t>{0, 1, 1, 0}));
    ASSERT_TRUE(b.chip->InIcpMode());
    b.host.Erase();
    EXPECT_EQ(b.host.ReadCode(0x0000, 80), std::vector<uint8_t>(80, 0xFF));
    const std::vector<uint8_t> low = Pattern(130, 0x11), high = Pattern(40, 0x80);
    // The 40 bytes written here end on the last byte of the part's flash, whatever its size.
    const uint32_t top = b.chip->part().size - 40;
    b.host.Program(0x0000, low);
    b.host.Program(top, high);
    EXPECT_EQ(b.host.ReadCode(0x0000, 130), low);
    EXPECT_EQ(b.host.ReadCode(top, 40), high);
    // Just the last read is looked at, since several came before it. The write list is compared
    // whole: each Program call opened one address, even for 130 bytes.
    EXPECT_EQ(b.chip->readFrames.back(), top);
    EXPECT_EQ(b.chip->writeFrames, (std::vector<uint32_t>{0x0000, top}));

    b.host.WriteOption(3, 0x7E);
    // Register 11 is the highest one taken; writing 12 is reported as an error in
    // RulesTheWireCanBreak.
    b.host.WriteOption(11, 0xA5);
    const std::vector<uint8_t> options = b.host.ReadOptions();
    EXPECT_EQ(options[0], b.chip->part().id[0]);
    EXPECT_EQ(options[1], b.chip->part().id[1]);
    // Never written here, so still erased. This is the register where 0x54 would switch protection
    // on.
    EXPECT_EQ(options[2], 0xFF);
    EXPECT_EQ(options[3], 0x7E);
    EXPECT_EQ(options[11], 0xA5);
    EXPECT_EQ(b.chip->optionWrites, (std::vector<int>{3, 11}));
    b.host.Off();
    EXPECT_FALSE(b.chip->InIcpMode());
    // Looked at after Off, so that a rule broken while powering down counts too. The message is
    // evaluated when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  }
}

// Names are found in lower case too, and both names ending in -ISP give a 40-pin chip.
TEST(SyncmosIcpChip, CatalogueNames) {
  const struct {
    const char* name;
    int pins;
  } cases[] = {{"SM59R09A5", 40}, {"sm39r2051", 20}, {"SM39R4051-ISP", 40}, {"SM39R16A2", 40}, {"SM39R12A2-ISP", 40}};
  for (const auto& c : cases) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(c.name);
    ASSERT_TRUE(chip) << c.name;
    EXPECT_EQ(chip->PinCount(), c.pins) << c.name;
  }
}

// The key's answers and what the chip does with a wrong or late one; SCL held
// low while it enters, as a ready poll sees.
TEST(SyncmosIcpChip, EntryKeyAnswersAndReadyOnClock) {
  Bench b;
  b.host.PowerUp();
  // Key sends the key alone. The chip has answered but is not in its mode yet, and it shows this
  // by holding the clock low.
  EXPECT_EQ(b.host.Key(), (std::vector<uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(ReadPin(b.seat.scl), 0);  // still entering
  PutCmd1(0x1B);
  PutCmd1(0x1B);
  // The clock going high is the ready sign: it comes together with the mode, after the two
  // commands above.
  EXPECT_EQ(ReadPin(b.seat.scl), 1);
  EXPECT_TRUE(b.chip->InIcpMode());
  b.host.Off();

  // A refusal differs from acceptance in the fourth answer alone, so a host has to look at that
  // one.
  b.chip->refusesKey = true;
  b.host.PowerUp();
  EXPECT_EQ(b.host.Enter(), (std::vector<uint8_t>{0, 1, 1, 1}));
  EXPECT_FALSE(b.chip->InIcpMode());
  b.host.Off();

  b.chip->refusesKey = false;
  // The next two keys go unanswered, and the third, sent by Enter without a power cycle in
  // between, is taken. A host may therefore simply repeat the key.
  b.chip->silentKeys = 2;
  b.host.PowerUp();
  EXPECT_EQ(b.host.Key()[0], 1);
  EXPECT_EQ(b.host.Key()[0], 1);
  EXPECT_EQ(b.host.Enter(), (std::vector<uint8_t>{0, 1, 1, 0}));
  EXPECT_TRUE(b.chip->InIcpMode());
  b.host.Off();

  // Out of order: FA first is no key; F8 then 5A starts over.
  b.host.PowerUp();
  b.host.KeyFrame(0xFA);
  b.host.KeyFrame(0xF8);
  b.host.KeyFrame(0x5A);
  b.host.KeyFrame(0xFD);
  // Nothing was read back, so the queued frames must go out before the model's state means
  // anything.
  FlushCommands();
  EXPECT_FALSE(b.chip->InIcpMode());
  b.host.Off();

  // 100 ms is longer than Enter waits, so the clock is still low and the mode not reached. The
  // setting belongs to the chip and outlives the power cycle.
  b.chip->slowEntryNs = 100'000'000;
  b.host.PowerUp();
  b.host.Enter();
  EXPECT_EQ(ReadPin(b.seat.scl), 0);
  EXPECT_FALSE(b.chip->InIcpMode());
  b.host.Off();

  b.chip->deaf = true;
  b.host.PowerUp();
  // The same four ones as with no chip inserted at all.
  EXPECT_EQ(b.host.Enter(), (std::vector<uint8_t>{1, 1, 1, 1}));
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

// The host is built on the pins of the first placement, but no chip is inserted.
TEST(SyncmosIcpChip, AbsentChipAnswersNothing) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadTwoWireConfiguration("sm59r09a5icp_40pin");
  SyncmosHost host{40, 20};
  host.PowerUp();
  EXPECT_EQ(host.Enter(), (std::vector<uint8_t>{1, 1, 1, 1}));
  host.Off();
}

TEST(SyncmosIcpChip, ProgrammingOnlyClearsBitsAndFaultsShowAtTheirAddress) {
  Bench b;
  // A misread fault flips the masked bits of what is read, and a stuck fault holds the masked bits
  // at the given value. At 0x0105, 0x42 reads as 0x52; at 0x0107, bit 0 stays 1 and 0x42 becomes
  // 0x43.
  b.chip->faults.misread.push_back({0x0105, 0x10});
  b.chip->faults.stuck.push_back({0x0107, 0x01, 0x01});
  b.host.PowerUp();
  b.host.Enter();
  b.host.Erase();
  b.host.Program(0x0100, {0xF0, 0x0F, 0x33, 0x55, 0x00, 0x42, 0x42, 0x42});
  b.host.Program(0x0100, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // no erase between
  // The first byte is 0xF0 & 0x0F = 0x00. The 0xFF bytes of the second pass change nothing, and
  // the plain 0x42 at 0x0106 shows that the faults stay at their own addresses.
  EXPECT_EQ(b.host.ReadCode(0x0100, 8), (std::vector<uint8_t>{0x00, 0x0F, 0x33, 0x55, 0x00, 0x52, 0x42, 0x43}));
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

// 0x54 in register 2 protects from FC 0D on; an option erase keeps it, only a
// chip erase lifts it.
TEST(SyncmosIcpChip, ProtectionHidesTheCodeUntilAChipErase) {
  Bench b;
  b.host.PowerUp();
  b.host.Enter();
  b.host.Erase();
  b.host.Program(0x0000, {0x12, 0x34});
  b.host.WriteOption(2, 0x54);
  EXPECT_EQ(b.host.ReadCode(0x0000, 2), (std::vector<uint8_t>{0x12, 0x34}));  // not taken yet
  b.host.TakeOptions();
  EXPECT_TRUE(b.chip->Protected());
  // Protected code reads as zeros, so it cannot be mistaken for blank flash.
  EXPECT_EQ(b.host.ReadCode(0x0000, 2), (std::vector<uint8_t>{0x00, 0x00}));
  // Programming a protected chip has no effect and reports no error, as the empty list at the end
  // confirms.
  b.host.Program(0x0002, {0x00});
  EXPECT_EQ(b.chip->Code()[2], 0xFF);
  b.host.Frame({0xFC, 0x07});
  for (int k = 0; k < 10; ++k) PutCmd1(0x1B);
  FlushCommands();
  EXPECT_EQ(b.host.ReadOptions()[2], 0x54);
  b.host.Off();
  b.host.PowerUp();
  b.host.Enter();
  EXPECT_TRUE(b.chip->Protected());  // taken again at entry
  // The chip erase lifts protection at once, with no TakeOptions or new entry needed, and leaves
  // register 2 erased as well.
  b.host.Erase();
  EXPECT_FALSE(b.chip->Protected());
  EXPECT_EQ(b.host.ReadCode(0x0000, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(b.host.ReadOptions()[2], 0xFF);
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(SyncmosIcpChip, The2051HasNoFlashInItsGap) {
  Bench b(kSeats[8]);
  b.host.PowerUp();
  b.host.Enter();
  b.host.Erase();
  b.host.Program(0x03FE, {0x01, 0x02});
  b.host.Program(0x0C00, {0x03});
  // The third byte lies at 0x0400, inside the gap. Reading there gives 0xFF and breaks no rule;
  // programming there does.
  EXPECT_EQ(b.host.ReadCode(0x03FE, 3), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
  EXPECT_EQ(b.host.ReadCode(0x0C00, 1), (std::vector<uint8_t>{0x03}));
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  {
    // From here on the error list is no longer empty, so the check for a faultless run has to come
    // before this block.
    SimulatorFaultsExpected expected("programming in the gap");
    b.host.Program(0x0400, {0x00});
    EXPECT_TRUE(Has(b.scope.sim.errors, "byte program at 0x0400, outside the flash")) << b.scope.sim.errors.size();
    b.host.Off();
  }
}

// Frames while an erase runs, power lost during one, unknown frames and
// commands.
TEST(SyncmosIcpChip, RulesTheWireCanBreak) {
  SimulatorFaultsExpected expected("each case breaks a rule");
  const struct {
    const char* what;
    // A plain function pointer, so the cases capture nothing and reach the host through its static
    // members.
    void (*wire)();
    const char* error;
  } cases[] = {
      {"frame during the erase", [] { SyncmosHost::Frame({0xFC, 0x03}); SyncmosHost::Frame({0xFC, 0x06, 0, 0}); },
       "a frame while the chip erase runs"},
      {"power off during the erase", [] { SyncmosHost::Frame({0xFC, 0x03}); SyncmosHost::Off(); },
       "supply lost during the chip erase"},
      {"unknown frame", [] { SyncmosHost::Frame({0xFD}); }, "a frame opening with 0xFD"},
      {"unknown command", [] { SyncmosHost::Frame({0xFC, 0x44}); }, "command FC 0x44: no such command"},
      {"byte too many", [] { SyncmosHost::Frame({0xFC, 0x03, 0x00}); }, "a byte too many after command FC 0x03"},
      {"option out of range", [] { SyncmosHost::Frame({0xFC, 0x08, 12}); }, "option register 12 written"},
      {"data without address", [] { SyncmosHost::Frame({0xFE, 0x00}); }, "a data frame with no programming address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bench for each case, so that neither errors nor a running erase carry over into the
    // next.
    Bench b;
    b.host.PowerUp();
    b.host.Enter();
    c.wire();
    FlushCommands();
    // When this fails the list may well be empty, so front() needs the guard here.
    EXPECT_TRUE(Has(b.scope.sim.errors, c.error)) << (b.scope.sim.errors.empty() ? "" : b.scope.sim.errors.front());
    b.scope.sim.errors.clear();
    b.host.Off();
  }
}

// Worst-case times still fit the waits the wire gives; a chip planted as never
// ready stays busy and may be powered down without a broken rule.
TEST(SyncmosIcpChip, WorstCaseTimesAndNeverReady) {
  Bench b;
  // The chip now takes its longest times while the host waits as before, so a wait that is too
  // short would show as wrong data or as an error.
  b.chip->busyTime = BusyTime::Worst;
  b.host.PowerUp();
  b.host.Enter();
  b.host.Erase();
  b.host.Program(0x0000, Pattern(64, 3));
  EXPECT_EQ(b.host.ReadCode(0x0000, 64), Pattern(64, 3));
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();

  b.chip->faults.neverReady = true;
  b.host.PowerUp();
  b.host.Enter();
  EXPECT_FALSE(b.chip->InIcpMode());
  EXPECT_EQ(ReadPin(b.seat.scl), 0);
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

}  // namespace
