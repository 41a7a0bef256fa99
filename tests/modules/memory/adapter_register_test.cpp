// The address-register EPROM, EEPROM and page-flash modules (W27C4096, I27CX,
// W27C512X, X28HC256, HN58C1001, W29C_V3) against the chip models on their
// adapter wirings: round trips, a planted stuck bit found at its address, the
// data word and address step on the wire, the erase that needs a second
// high-voltage pin, protection off, the firmware guard and the weak supply.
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
#include "link/link_state.h"
#include "link/pin_map.h"
#include "modules/memory/memory_session.h"
#include "shell/operations.h"
#include "sim/chips/eeprom_28c.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/eprom_27e.h"
#include "sim/chips/eprom_27w.h"
#include "sim/chips/flash_29c.h"
#include "sim/config_adapter_bus.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"

namespace {

// A chip model on an adapter wiring, as the tests see it: its bytes by chip
// byte address and a bit that will not program.
struct Placed {
  std::shared_ptr<SimChip> chip;
  uint32_t size = 0;
  std::function<uint8_t(uint32_t)> byte;
  std::function<void(uint32_t, uint8_t)> set;
  std::function<void(uint32_t, uint8_t)> stick;  // bits that stay 1
};

Placed Word(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<WordEprom>(*FindWordEpromPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  WordEprom* c = chip.get();
  return {chip, uint32_t(c->memory.size() * 2),
          [c](uint32_t a) { return uint8_t(c->memory[a / 2] >> (8 * (a % 2))); },
          [c](uint32_t a, uint8_t v) {
            uint16_t& w = c->memory[a / 2];
            w = uint16_t(a % 2 ? (w & 0x00FF) | (v << 8) : (w & 0xFF00) | v);
          },
          [c](uint32_t a, uint8_t bits) { c->StickBits(a / 2, uint16_t(bits << (8 * (a % 2)))); }};
}

Placed EeEprom(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<EeEprom27>(*FindEeEpromPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  EeEprom27* c = chip.get();
  return {chip, uint32_t(c->memory.size()), [c](uint32_t a) { return c->memory[a]; },
          [c](uint32_t a, uint8_t v) { c->memory[a] = v; },
          [c](uint32_t a, uint8_t bits) { c->faults.StickBits(a, bits); }};
}

Placed Eeprom(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part(part));
  InsertOnAdapterBus(sim, chip, wiring);
  Eeprom28C* c = chip.get();
  return {chip, uint32_t(c->memory.size()), [c](uint32_t a) { return c->memory[a]; },
          [c](uint32_t a, uint8_t v) { c->memory[a] = v; },
          [c](uint32_t a, uint8_t bits) { c->faults.stuck.push_back({a, bits, bits}); }};
}

Placed PageFlash(SimProgrammer& sim, const std::string& part, const std::string& wiring) {
  auto chip = std::make_shared<Flash29C>(*FindFlash29CPart(part));
  InsertOnAdapterBus(sim, chip, wiring);
  Flash29C* c = chip.get();
  return {chip, uint32_t(c->memory.size()), [c](uint32_t a) { return c->memory[a]; },
          [c](uint32_t a, uint8_t v) { c->memory[a] = v; },
          [c](uint32_t a, uint8_t bits) { c->faults.StickBits(a, bits); }};
}

struct WriteRange {
  uint32_t start, end, bufferStart;
};

struct RoundTrip {
  const char* name;
  int32_t model;
  const char* firmware;
  const char* tail;
  std::function<Placed(SimProgrammer&)> place;
  bool erasable;     // erase and blank check offered; else the chip starts blank (EPROM) or written over
  bool rewritable;   // a byte-rewritable EEPROM: it starts written over, not blank
  bool wholeChip;    // no address range: every write runs from the start to the chip's end
  int32_t pulseItem; // option box 1
  std::vector<WriteRange> writes;
};

const RoundTrip kRoundTrips[] = {
    {"W27C4096_27C2048_Firmware4", 3000, "4.00", "W27C4096 2 mem=3 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "27C2048", "at27c2048dip40"); }, false, false, false, 0,
     {{0x100, 0x4FF, 0x2000}, {0x3FF00, 0x3FFFF, 0x3FF00}}},
    {"W27C4096_27C2048_Firmware6", 3000, "6.00", "W27C4096 2 mem=3 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "27C2048", "at27c2048dip40"); }, false, false, false, 0,
     {{0x10001, 0x103FE, 0x10}, {0x3FF00, 0x3FFFF, 0}}},
    {"W27C4096_27C160_Firmware4", 3000, "4.00", "W27C4096 1 mem=6 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "27C160", "m27c160dip42"); }, false, false, false, 0,
     {{0x1FF000, 0x1FFFFF, 0x1000}}},
    {"I27CX_27C322_OnePulse", 3000, "4.00", "I27CX 6 mem=7 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "27C322", "m27c322dip42"); }, false, false, false, 0,
     {{0x3FF000, 0x3FFFFF, 0x2000}}},
    {"I27CX_27C322_TwoPulses_Firmware6", 3000, "6.00", "I27CX 6 mem=7 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "27C322", "m27c322dip42"); }, false, false, false, 1,
     {{0x200000, 0x2007FF, 0x200000}}},
    {"W27C512X_Dip28", 3000, "2.00", "W27C512X 1 mem=1 vcc=5000",
     [](SimProgrammer& sim) { return EeEprom(sim, "W27C512", "w27c512dip28"); }, true, false, false, 0,
     {{0x123, 0x4FF, 0x123}, {0xFF00, 0xFFFF, 0x100}}},
    {"W27C512X_Plcc32", 3000, "2.00", "W27C512X 2 mem=2 vcc=5000",
     [](SimProgrammer& sim) { return EeEprom(sim, "W27C512", "w27c512dip32"); }, true, false, false, 0,
     {{0, 0xFFFF, 0}}},
    // Atmel's rows program at its published levels, which its chip models hold them to.
    {"I27CX_AT27C1024", 3000, "6.00", "I27CX 2 mem=2 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "AT27C1024", "at27c2048dip40"); }, false, false, false, 0,
     {{0x100, 0x1FFFF, 0x100}}},
    {"I27CX_AT27C4096", 3000, "4.00", "I27CX 3 mem=4 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "AT27C4096", "at27c4096dip40"); }, false, false, false, 1,
     {{0x7F000, 0x7FFFF, 0x1000}}},
    {"W27C4096_Erasable", 3000, "2.00", "W27C4096 3 mem=4 vcc=5000",
     [](SimProgrammer& sim) { return Word(sim, "W27C4096", "at27c4096dip40"); }, true, false, false, 0,
     {{0x7F000, 0x7FFFF, 0x1000}}},
    {"X28HC256_Firmware4", 3000, "4.00", "X28HC256 2 len=32768 pag=64",
     [](SimProgrammer& sim) { return Eeprom(sim, "X28HC256", "x28hc256p28"); }, false, true, true, 3,
     {{0x7E10, 0x7FFF, 0x10}}},
    {"X28HC256_Firmware6", 3000, "6.00", "X28HC256 2 len=32768 pag=64",
     [](SimProgrammer& sim) { return Eeprom(sim, "X28HC256", "x28hc256p28"); }, false, true, true, 3,
     {{0, 0x7FFF, 0}}},
    {"X28C010", 3000, "6.00", "X28HC256 5 len=131072 pag=256",
     [](SimProgrammer& sim) { return Eeprom(sim, "X28C010", "x28c010dip32"); }, false, true, true, 3,
     {{0x1F800, 0x1FFFF, 0x800}}},
    {"HN58C1001", 3000, "4.00", "HN58C1001 5 len=131072",
     [](SimProgrammer& sim) { return Eeprom(sim, "HN58C1001", "hn58c1001dip32"); }, false, true, true, 0,
     {{0x1FE80, 0x1FFFF, 0x80}}},
    {"W29C_V3_29C040_Firmware6", 3000, "6.00", "W29C_V3 2 mem=3 dly=50 sec=256 vcc=5000",
     [](SimProgrammer& sim) { return PageFlash(sim, "29C040", "at29c040dip32"); }, true, true, false, 0,
     {{0x1080, 0x137F, 0x80}, {0x7FF00, 0x7FFFF, 0x100}}},
};

class AdapterRegisterTest : public testing::Test {
 protected:
  AdapterRegisterTest() : session(3000), savedFolder_(ProgramFolder) { ProgramFolder = QUOLVENDER_PROGRAM_FOLDER; }
  ~AdapterRegisterTest() override { ProgramFolder = savedFolder_; }

  void Use(int32_t model, const char* firmware) { session.scope.Assume(model, firmware); }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }

  MemorySession session;
  std::string savedFolder_;
};

class AdapterRegisterRoundTrip : public AdapterRegisterTest, public testing::WithParamInterface<size_t> {};

// Erase (where the chip has one) and blank check, writes of the ranges (a
// start that is not 0, its bytes from the buffer start), verify, the whole
// chip read back, then a bit that will not program found at its address by the
// write and by verify.
TEST_P(AdapterRegisterRoundTrip, ThroughTheChipModel) {
  const RoundTrip& trip = kRoundTrips[GetParam()];
  Use(trip.model, trip.firmware);
  Placed chip = trip.place(session.sim);
  const uint32_t size = chip.size;
  std::vector<uint8_t> image(size, 0xFF);
  if (trip.erasable || trip.rewritable)
    for (uint32_t a = 0; a < size; ++a) chip.set(a, 0x5A);
  if (!trip.erasable && trip.rewritable) std::fill(image.begin(), image.end(), 0x5A);
  ASSERT_TRUE(session.Select(trip.name, trip.tail)) << trip.tail;
  ASSERT_TRUE(ConfigurationLoaded()) << testing::PrintToString(session.ui.messages);
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(size - 1));
  session.sim.recording = false;
  Options[128] = trip.pulseItem;

  if (trip.erasable) {
    session.Range(0, size - 1, 0);
    EXPECT_EQ(session.Run(kOpErase), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpBlankCheck), 0) << ResultLine();
  }
  for (const WriteRange& w : trip.writes) {
    const uint32_t end = trip.wholeChip ? size - 1 : w.end;
    const std::vector<uint8_t> data = TestPattern(end - w.start + 1, w.start);
    std::copy(data.begin(), data.end(), CodeBuffer + w.bufferStart);
    std::copy(data.begin(), data.end(), image.begin() + w.start);
    session.Range(w.start, trip.wholeChip ? 0 : end, w.bufferStart);
    EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
  }
  for (uint32_t a = 0; a < size; ++a) {
    if (chip.byte(a) == image[a]) continue;
    ADD_FAILURE() << "chip byte " << a << " is " << int(chip.byte(a)) << ", not " << int(image[a]);
    break;
  }

  session.Range(0, size - 1, 0);
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0) << ResultLine();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));
  EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
  if (trip.erasable) {
    const auto first = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - image.begin());
    EXPECT_EQ(ErrorValue, *first);
  }

  // A bit that will not program: in a byte still erased on the EPROMs, near
  // the end on the chips written over.
  uint32_t planted = size - 3;
  if (!trip.rewritable)
    planted = uint32_t(std::find(image.begin() + 0x40, image.end(), uint8_t{0xFF}) - image.begin());
  ASSERT_LT(planted, size);
  chip.stick(planted, 0x10);
  std::memcpy(CodeBuffer, image.data(), size);
  CodeBuffer[planted] = 0x00;
  session.Range(planted, trip.wholeChip ? 0 : planted, planted);
  // Every write reads its bytes back: it finds the bit itself.
  EXPECT_EQ(session.Run(kOpWrite), 1) << ResultLine();
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, 0x10);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, 0x10);
  EXPECT_TRUE(session.PowerIsOff());
}

INSTANTIATE_TEST_SUITE_P(Rows, AdapterRegisterRoundTrip, testing::Range(size_t{0}, std::size(kRoundTrips)),
                         [](const testing::TestParamInfo<size_t>& info) { return kRoundTrips[info.param].name; });

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// The bulk writes as one stream.
Bytes Stream(const std::vector<Bytes>& writes) {
  Bytes all;
  for (const Bytes& w : writes) all.insert(all.end(), w.begin(), w.end());
  return all;
}

bool Holds(const Bytes& stream, const Bytes& part) {
  return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

// The data word goes out as 0x45, the byte at the even buffer offset, then the
// odd one; the word's program pulse on the row's line (PGM, line 4) is followed
// by the address step: 0x46 below firmware 5, a write to port 0 from 5 on.
TEST_F(AdapterRegisterTest, DataWordAndAddressStepByFirmware) {
  const struct {
    const char* firmware;
    Bytes step;
  } cases[] = {{"4.00", {0x46}}, {"6.00", {0x10, 0x00}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    Use(3000, c.firmware);
    Placed chip = Word(session.sim, "27C1024", "at27c2048dip40");
    ASSERT_TRUE(session.Select("X", "W27C4096 2 mem=2 vcc=5000"));
    const Bytes data = {0x11, 0x22, 0x33, 0x44};
    std::copy(data.begin(), data.end(), CodeBuffer + 0x40);
    session.Range(0x40, 0x43, 0x40);
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(kOpWrite), 0) << ResultLine();
    const Bytes stream = Stream(session.sim.writes);
    Bytes first = {0x45, 0x11, 0x22, 0x12, 0x04, 0x19, 0x12, 0x84};
    first.insert(first.end(), c.step.begin(), c.step.end());
    EXPECT_TRUE(Holds(stream, first));
    EXPECT_TRUE(Holds(stream, {0x45, 0x33, 0x44}));
    EXPECT_EQ(chip.byte(0x40), 0x11);
    EXPECT_EQ(chip.byte(0x41), 0x22);
    EXPECT_EQ(chip.byte(0x43), 0x44);
    session.sim.RemoveChip();
  }
}

// A read of a range puts the chip byte at its start on the range's buffer
// start (here 0), and leaves the word grid at the whole chip.
TEST_F(AdapterRegisterTest, AReadOfARangeLandsAtItsBufferStart) {
  Use(3000, "6.00");
  Placed chip = Word(session.sim, "27C2048", "at27c2048dip40");
  for (uint32_t a = 0x10000; a < 0x10100; ++a) chip.set(a, uint8_t(a * 7));
  ASSERT_TRUE(session.Select("X", "W27C4096 2 mem=3 vcc=5000"));
  std::memset(CodeBuffer, 0xEE, 0x200);
  session.Range(0x10000, 0x100FF, 0);
  EXPECT_EQ(session.Run(kOpRead), 0) << ResultLine();
  for (uint32_t i = 0; i < 0x100; ++i) ASSERT_EQ(CodeBuffer[i], uint8_t((0x10000 + i) * 7)) << i;
  EXPECT_EQ(CodeBuffer[0x100], 0xEE) << "nothing past the range";
  EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, 0x3FFFF, 0}));
}

// I27CX writes words from an even start and buffer offset only: an odd one is
// refused with its message before anything is sent.
TEST_F(AdapterRegisterTest, AnOddStartIsRefused) {
  Use(3000, "4.00");
  Word(session.sim, "27C322", "m27c322dip42");
  ASSERT_TRUE(session.Select("X", "I27CX 6 mem=7 vcc=5000"));
  for (const WriteRange& r : {WriteRange{0x101, 0x1FF, 0x101}, WriteRange{0x100, 0x1FF, 0x101}}) {
    session.Range(r.start, r.end, r.bufferStart);
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Стартовый адрес должен быть четным!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// The erase needs VPP on a second pin (A9): only models 3000 and 3100 with
// firmware 2 route it; anywhere else it is refused with nothing sent. On the
// rows of parts without an electrical erase it is neither offered nor run.
TEST_F(AdapterRegisterTest, TheEraseNeedsTheSecondHighVoltageAndAnErasablePart) {
  Use(3000, "6.00");
  Word(session.sim, "W27C4096", "at27c4096dip40");
  ASSERT_TRUE(session.Select("X", "W27C4096 3 mem=4 vcc=5000"));
  EXPECT_EQ(session.described.go.front().op, kOpErase);
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Этот программатор не подаёт второе высокое напряжение!"});
  EXPECT_TRUE(session.sim.writes.empty());
  session.sim.RemoveChip();

  Word(session.sim, "27C2048", "at27c2048dip40");
  ASSERT_TRUE(session.Select("X", "W27C4096 2 mem=3 vcc=5000"));
  EXPECT_NE(session.described.go.front().op, kOpErase);
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
  EXPECT_TRUE(session.sim.writes.empty());
}

// An erase that does not take is found by the blank read that ends it.
TEST_F(AdapterRegisterTest, AnEraseThatDoesNotTakeFails) {
  Use(3000, "2.00");
  auto chip = std::make_shared<EeEprom27>(*FindEeEpromPart("W27C512"));
  InsertOnAdapterBus(session.sim, chip, "w27c512dip28");
  chip->memory[0x1234] = 0x00;
  chip->neverErases = true;
  ASSERT_TRUE(session.Select("X", "W27C512X 1 mem=1 vcc=5000"));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(ErrorAddress, 0x1234);
  EXPECT_EQ(ErrorValue, 0x00);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка очистки!");
  EXPECT_TRUE(session.PowerIsOff());
}

// Another part in the socket that takes nothing (a 27C256, programmed by other
// pins and levels): the write reads its range back and fails at the first
// byte the chip does not hold, never done over an unchanged chip.
TEST_F(AdapterRegisterTest, AWriteOverAChipThatTakesNothingFails) {
  Use(3000, "2.00");
  auto other = std::make_shared<Eprom27>(Eprom27C256());
  InsertOnAdapterBus(session.sim, other, "w27c512dip28");
  ASSERT_TRUE(session.Select("X", "W27C512X 1 mem=1 vcc=5000"));
  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(0x200, 3);
  std::copy(data.begin(), data.end(), CodeBuffer);
  session.Range(0, 0x1FF, 0);
  SimulatorFaultsExpected wrongPart("the W27C512's programming levels on a 27C256");
  EXPECT_EQ(session.Run(kOpWrite), 1) << ResultLine();
  const auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, 0xFF);
  EXPECT_TRUE(std::all_of(other->memory.begin(), other->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(session.PowerIsOff());
}

// A chip whose pages are larger than the line's sec= (an AT29C020, 256-byte
// sectors, on the W29C020-V3 line of 128-byte pages): each page reads back as
// written, then the next load erases it with its neighbour. The write's
// read-back of its whole range finds the first page lost at its first byte. A
// chip of the line's page size and density takes the same write.
TEST_F(AdapterRegisterTest, AWriteWhoseNextPageErasesTheLastFails) {
  Use(3000, "6.00");
  const std::vector<uint8_t> data = TestPattern(0x400, 7);
  ASSERT_NE(data[0], 0xFF);
  for (const std::string part : {"29C020", "29EE020"}) {
    SCOPED_TRACE(part);
    const bool largerPages = part == "29C020";
    Placed chip = PageFlash(session.sim, part, "at29c040dip32");
    ASSERT_TRUE(session.Select("X", "W29C_V3 2 mem=2 dly=100 sec=128 vcc=5000"));
    session.sim.recording = false;
    std::copy(data.begin(), data.end(), CodeBuffer);
    session.Range(0, 0x3FF, 0);
    for (int32_t op : {kOpWrite, kOpVerify}) {
      EXPECT_EQ(session.Run(op), largerPages ? 1 : 0) << op << ": " << ResultLine();
      if (!largerPages) continue;
      EXPECT_EQ(ErrorAddress, 0) << op;
      EXPECT_EQ(ErrorValue, 0xFF) << op;
    }
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// Protection off sends the six bus codes of AA 55 80 AA 55 20 and nothing
// else to the chip, which then takes plain writes again.
TEST_F(AdapterRegisterTest, ProtectionOffLeavesTheChipWritable) {
  Use(3000, "6.00");
  auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part("HN58C256"));
  InsertOnAdapterBus(session.sim, chip, "Hn58c1001p28");
  chip->SetDataProtected(true);
  ASSERT_TRUE(session.Select("X", "HN58C1001 2 len=32768"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpUnprotect), 0) << ResultLine();
  EXPECT_FALSE(chip->DataProtected());
  Bytes codes;
  const Bytes stream = Stream(session.sim.writes);
  for (size_t i = 0; i + 1 < stream.size(); ++i)
    if (stream[i] == 0x12 && (stream[i + 1] & 0x0F) == 0x07) codes.push_back(stream[i + 1] >> 4);
  EXPECT_EQ(codes, (Bytes{1, 2, 4, 1, 2, 8}));
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpReadId}) {
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.sim.writes.empty()) << op;
  }
}

// W29C_V3's configurations are pin maps of firmware 6: on firmware 5 the chip
// is refused with nothing set up.
// The HN58C65 has no software data protection: to it the protection-off
// sequence would be data writes at 0x1555 and 0x0AAA. Its rows refuse it with
// nothing sent and leave it out of the Go list; the HN58C256 rows keep it.
TEST_F(AdapterRegisterTest, TheHN58C65RefusesProtectionOffItHasNot) {
  Use(3000, "6.00");
  auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part("HN58C65"));
  InsertOnAdapterBus(session.sim, chip, "Hn58c1001p28");
  for (uint32_t a = 0; a < chip->memory.size(); ++a) chip->memory[a] = uint8_t(a * 7);
  const std::vector<uint8_t> before = chip->memory;
  for (const char* tail : {"HN58C1001 1 len=8192", "HN58C1001 3 len=8192"}) {
    SCOPED_TRACE(tail);
    ASSERT_TRUE(session.Select("X", tail));
    std::vector<int32_t> go;
    for (const GoItem& item : session.described.go) go.push_back(item.op);
    EXPECT_EQ(go, (std::vector<int32_t>{kOpWrite, kOpVerify}));
    EXPECT_NE(session.described.disTool.find("20,"), std::string::npos) << "not offered";
    session.sim.ClearRecord();
    session.sim.recording = true;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpUnprotect), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  EXPECT_EQ(chip->memory, before);
  ASSERT_TRUE(session.Select("X", "HN58C1001 2 len=32768"));
  ASSERT_FALSE(session.described.go.empty());
  EXPECT_EQ(session.described.go.front().op, kOpUnprotect);
  EXPECT_TRUE(session.sim.errors.empty());
}

TEST_F(AdapterRegisterTest, PageFlashNeedsFirmware6) {
  Use(3000, "5.00");
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("X", "W29C_V3 2 mem=3 dly=50 sec=256 vcc=5000"));
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."});
  EXPECT_EQ(session.sim.writes, (std::vector<Bytes>{{0x0E, 0x10, 0x00, 0x00}}));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);
}

// Row 1 loads the 42-pin adapter's pin map on firmware 6.
TEST_F(AdapterRegisterTest, PageFlashRowOneLoadsItsAdapter) {
  Use(3000, "6.00");
  ASSERT_TRUE(session.Select("X", "W29C_V3 1 mem=5 dly=100 sec=256 vcc=5000"));
  EXPECT_TRUE(session.ui.messages.empty()) << testing::PrintToString(session.ui.messages);
  EXPECT_EQ(session.sim.ConfigurationName(), "mx1615dip42");
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x1FFFFF);
}

// The erase waits dly= milliseconds, each short wait in a bulk write of its own.
TEST_F(AdapterRegisterTest, TheEraseTimeIsDlyShortWaits) {
  Use(3000, "6.00");
  PageFlash(session.sim, "29C040", "at29c040dip32");
  ASSERT_TRUE(session.Select("X", "W29C_V3 2 mem=3 dly=500 sec=256 vcc=5000"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 0) << ResultLine();
  EXPECT_EQ(std::count(session.sim.writes.begin(), session.sim.writes.end(), Bytes{0x1A}), 500);
}

// A weak supply ends every operation of every family with no pin powered;
// where VPP was routed, VPP goes first.
TEST_F(AdapterRegisterTest, AWeakSupplyLeavesNoPinPowered) {
  const struct {
    const char* firmware;
    const char* tail;
    std::function<Placed(SimProgrammer&)> place;
    std::vector<int32_t> ops;
  } cases[] = {
      {"2.00", "W27C4096 3 mem=4 vcc=5000",
       [](SimProgrammer& sim) { return Word(sim, "W27C4096", "at27c4096dip40"); },
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
      {"4.00", "I27CX 6 mem=7 vcc=5000", [](SimProgrammer& sim) { return Word(sim, "27C322", "m27c322dip42"); },
       {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
      {"2.00", "W27C512X 1 mem=1 vcc=5000",
       [](SimProgrammer& sim) { return EeEprom(sim, "W27C512", "w27c512dip28"); },
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
      {"6.00", "X28HC256 2 len=32768 pag=64", [](SimProgrammer& sim) { return Eeprom(sim, "X28HC256", "x28hc256p28"); },
       {kOpUnprotect, kOpWrite, kOpVerify, kOpRead}},
      {"4.00", "HN58C1001 5 len=131072",
       [](SimProgrammer& sim) { return Eeprom(sim, "HN58C1001", "hn58c1001dip32"); },
       {kOpUnprotect, kOpWrite, kOpVerify, kOpRead}},
      {"6.00", "W29C_V3 2 mem=3 dly=50 sec=256 vcc=5000",
       [](SimProgrammer& sim) { return PageFlash(sim, "29C040", "at29c040dip32"); },
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Use(3000, c.firmware);
    Placed chip = c.place(session.sim);
    ASSERT_TRUE(session.Select("X", c.tail));
    for (bool underVpp : {false, true}) {
      session.sim.weakSupply = !underVpp;
      session.sim.weakSupplyUnderVpp = underVpp;
      for (int32_t op : c.ops) {
        session.ui.log.clear();
        session.Range(0, 0xFF, 0);
        const int32_t result = session.Run(op);
        EXPECT_TRUE(session.PowerIsOff()) << op;
        if (underVpp) continue;  // only operations that route VPP see it
        EXPECT_EQ(result, 1) << op;
        EXPECT_EQ(session.ui.LastLog(), "Питание слабое!") << op;
      }
    }
    session.sim.weakSupply = session.sim.weakSupplyUnderVpp = false;
    session.sim.RemoveChip();
  }
}

}  // namespace

namespace {

// Every configuration the modules load has its firmware-5 pin map, the text
// of the wiring the simulator decodes under that name.
TEST(AdapterRegisterPinMaps, EveryNameTheModulesLoadHasItsWiringsText) {
  for (const char* name : {"at27c2048dip40", "at27c4096dip40", "at27c2048p44", "at27c4096p44", "m27c160dip42",
                           "m27c322dip42", "m27v320sop44", "w27c512dip28", "w27c512dip32", "x28hc256p28",
                           "x28hc256p32", "x28c010dip32", "x28c020dip32", "Hn58c1001p28", "Hn58c1001p32",
                           "hn58c1001dip32", "at29c040dip32", "mx1615dip42"}) {
    SCOPED_TRACE(name);
    const FpgaStringEntry* entry = FindFpgaString(name);
    const AdapterBusWiring* wiring = FindAdapterBusWiring(name);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(wiring, nullptr);
    EXPECT_EQ(std::string(entry->text), AdapterBusPinMapText(*wiring));
  }
}

}  // namespace
