// The STC 8051 models on the bench, each in its writer mode: the STC89C5xRC
// by its P3 state pins on the 40-pin wiring (code, the data flash behind the
// gap, option bytes), the STC89LE by its ten-pin patterns with the latched low
// address, the later STC89C52RC by its control and area pins.
#include "sim/chips/stc89.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Drives three simulated 8051 flash chips through their pins and checks what they store, drive and
// complain about. A shared template owns one chip and the bench wired to it; a subclass per chip
// turns power-up, read, program and erase into ordered pin changes with simulated waits between
// them. Tests power a chip up first, run those cycles, then compare pin output, the chip's memory
// and option arrays, and the bench's violation list. That list keeps growing until a test clears
// it, so a check for "no violations" covers everything since the last clear. Times are in
// nanoseconds.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Matches part of a line, so a test need not know the measured figures in a message. An empty list
// gives false.
bool Mentions(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& line : list) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

template <class Chip>
class StcBench {
 public:
  // The name must be one that FindStc89Part knows, because the result is dereferenced at once.
  // Ground is connected here, so the subclasses' PowerUp only has to raise VCC and set the control
  // pins.
  explicit StcBench(const char* name) : chip(*FindStc89Part(name)), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
    bench.Ground(Pin(kMcs51Gnd));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  // A whole port in one change, as a port write of the programmer.
  void Port(int port, uint8_t value) {
    int pins[8];
    // Bit n of the value belongs to pin n of the port, so the pins are listed from bit 0 upwards.
    for (int bit = 0; bit < 8; ++bit) pins[bit] = Pin(Mcs51Port(port, bit));
    bench.Bus(pins, 8, value);
  }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  // What the chip itself puts on P0; the tests expect -1 where it drives nothing.
  int Out() const { return bench.Driven(p0); }

  // Must stay declared before bench: members are built in declaration order, and bench is
  // constructed from chip.
  Chip chip;
  ChipBench bench;
  int p0[8];
};

// ---- STC89C5xRC: P3.7..P3.3 the state, P3.0 output enable, P3.1 chip
// enable, P3.2 program strobe.

class RcBench : public StcBench<Stc89RcFlash> {
 public:
  using StcBench::StcBench;

  void PowerUp(int mv = 5000) {
    Vcc(mv);
    Port(3, 0xE7);  // read state, every strobe off
    Set(kMcs51Psen, 0);
    Set(kMcs51Ale, 1);
    Set(kMcs51Rst, 1);
  }
  // P3.7..P3.3 as five characters; P3.0..P3.2 high.
  void State(const char* bits) {
    // Needs at least five characters. The first goes to P3.7 and the fifth to P3.3: "10110" gives
    // 0xB0, and with the three low bits 0xB7.
    uint8_t p3 = 0x07;
    for (int i = 0; i < 5; ++i) p3 = uint8_t(p3 | (bits[i] == '1') << (7 - i));
    Port(3, p3);
  }
  void Address(uint32_t a) {
    Port(1, uint8_t(a));
    Port(2, uint8_t(a >> 8));
  }
  int Read(uint32_t a) {
    State("11100");
    Address(a);
    Set(Mcs51Port(3, 0), 0);
    const int out = Out();
    Set(Mcs51Port(3, 0), 1);
    return out;
  }
  // The state picks the target: "10110" writes flash, "01010" the option bytes, with the address
  // as their index. The width is a parameter so that a test can send a pulse that is too short.
  void Program(uint32_t a, uint8_t v, const char* state = "10110", uint64_t width = 10 * kUs) {
    State(state);
    Address(a);
    Data(v);
    // State has already left P3.2 high, so P3.1 falling is the only pin change before the wait.
    // The pulse ends with P3.2 falling while P3.1 is still low.
    Set(Mcs51Port(3, 1), 0);
    Set(Mcs51Port(3, 2), 1);
    bench.Wait(width);
    Set(Mcs51Port(3, 2), 0);
    Set(Mcs51Port(3, 1), 1);
  }
  void Erase(uint64_t held = 200 * kMs) {
    State("10000");
    Set(Mcs51Port(3, 2), 0);
    State("10001");
    // Needed a second time because each State call drives P3.0 to P3.2 high again.
    Set(Mcs51Port(3, 2), 0);
    Set(Mcs51Port(3, 1), 0);
    bench.Wait(held);
    // P3.3 is the fifth state character, so this turns 10001 back into 10000 while P3.1 is still
    // low. The erase time therefore runs from P3.1 falling to P3.3 falling.
    Set(Mcs51Port(3, 3), 0);
    Set(Mcs51Port(3, 1), 1);
  }
};

TEST(Stc89RcFlash, CodeAndDataFlashProgramAndReadAtTheirAddressesAndTheGapAnswersNothing) {
  struct Case {
    const char* name;
    // codeEnd is the first address after the code, dataStart the first of 4 KB of data flash. For
    // the STC89C51RC, data lies at 0x2C00 to 0x3BFF, and reads at 0x1000 and 0x3C00 must give -1.
    uint32_t codeEnd, dataStart;
  };
  for (const Case& c : {Case{"STC89C51RC", 0x1000, 0x2C00}, Case{"STC89C53RC", 0x2C00, 0x2C00},
                        Case{"STC89C54RC+", 0x4000, 0xEC00}, Case{"STC89C516RC+", 0xEC00, 0xEC00}}) {
    SCOPED_TRACE(c.name);
    RcBench b(c.name);
    b.PowerUp();
    b.Program(0, 0x5A);
    b.Program(c.codeEnd - 1, 0x3C);
    b.Program(c.dataStart, 0x81);
    b.Program(c.dataStart + 0xFFF, 0x18);
    b.Program(0, 0xF0);  // only clears bits
    // The streamed front() is evaluated only when the check fails, and then the list has at least
    // one entry.
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
    // Lowered only after the last write, because programming below 4.5 V is a violation.
    b.Vcc(3300);  // reads from the bottom of the range
    // 0x5A followed by 0xF0 leaves 0x5A & 0xF0 = 0x50.
    EXPECT_EQ(b.Read(0), 0x50);
    EXPECT_EQ(b.Read(c.codeEnd - 1), 0x3C);
    EXPECT_EQ(b.Read(c.dataStart), 0x81);
    EXPECT_EQ(b.Read(c.dataStart + 0xFFF), 0x18);
    // The memory array is indexed by bus address, gap included, so data flash is not packed behind
    // the code.
    EXPECT_EQ(b.chip.memory[c.dataStart], 0x81);
    EXPECT_EQ(b.Read(c.dataStart + 0x1000), -1);
    // Without a gap, codeEnd is the first data byte, which was programmed above and does answer.
    if (c.codeEnd != c.dataStart) {
      EXPECT_EQ(b.Read(c.codeEnd), -1);
    }
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(Stc89RcFlash, OptionBytesEraseAndTheRulesTheWireMustKeep) {
  RcBench b("STC89C52RC");
  b.PowerUp();
  b.Program(0, 0xC5, "01010");
  b.Program(1, 0x7E, "01010");
  EXPECT_EQ(b.chip.options[0], 0xC5);
  EXPECT_EQ(b.chip.options[1], 0x7E);
  EXPECT_EQ(b.chip.memory[0], 0xFF);
  // Address, bit mask, level: bit 0 of 0x0100 always reads 0, so an erased 0xFF shows as 0xFE.
  b.chip.faults.stuck.push_back({0x0100, 0x01, 0x00});
  b.Program(0x0100, 0xAA);
  b.Erase();
  EXPECT_EQ(b.chip.options[0], 0xFF);
  EXPECT_EQ(b.chip.memory[0x0100], 0xFE);  // the stuck bit stays
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  struct Broken {
    const char* what;
    void (*run)(RcBench&);
    const char* says;
  };
  for (const Broken& c : {
           Broken{"short pulse", [](RcBench& r) { r.Program(0x10, 0x00, "10110", 2 * kUs); }, "program pulse of"},
           Broken{"gap", [](RcBench& r) { r.Program(0x2000, 0x00); }, "no flash"},
           Broken{"option 2", [](RcBench& r) { r.Program(2, 0x00, "01010"); }, "option bytes 0 and 1"},
           Broken{"short erase", [](RcBench& r) { r.Erase(50 * kMs); }, "erase held"},
           Broken{"low VCC", [](RcBench& r) {
                    r.Vcc(4000);
                    r.Program(0x10, 0x00);
                  }, "below 4.5 V"},
           Broken{"data moves", [](RcBench& r) {
                    // Spelled out pin by pin because the data has to change inside the pulse,
                    // which Program cannot do.
                    r.State("10110");
                    r.Address(0x10);
                    r.Data(0x00);
                    r.Set(Mcs51Port(3, 1), 0);
                    r.Set(Mcs51Port(3, 2), 1);
                    r.Data(0x11);
                    r.bench.Wait(10 * kUs);
                    r.Set(Mcs51Port(3, 2), 0);
                  }, "changed during"},
           Broken{"12 V on EA", [](RcBench& r) { r.bench.Supply(r.Pin(kMcs51Ea), 12000); }, "no programming voltage"},
           Broken{"power lost", [](RcBench& r) {
                    r.State("10001");
                    r.Set(Mcs51Port(3, 2), 0);
                    r.Set(Mcs51Port(3, 1), 0);
                    r.Vcc(0);
                  }, "lost during an erase"},
       }) {
    SCOPED_TRACE(c.what);
    // A fresh chip for each case, so the violation found can only come from that case.
    RcBench r("STC89C52RC");
    r.PowerUp();
    // A witness byte: had one of the broken writes of 0x00 to this address taken effect, its four
    // set bits would be cleared.
    r.Program(0x10, 0x0F);
    c.run(r);
    EXPECT_TRUE(Mentions(r.bench.violations, c.says)) << (r.bench.violations.empty() ? "none" : r.bench.violations.front());
    EXPECT_EQ(r.chip.memory[0x10], 0x0F);  // nothing changed by a broken cycle
    EXPECT_EQ(r.chip.options[0], 0xFF);
  }
}

TEST(Stc89RcFlash, SupplyOnEaBeforeVccIsBrokenButTheReadLevelAfterItIsNot) {
  RcBench b("STC89C58RC+");
  b.bench.Supply(b.Pin(kMcs51Ea), 5000);
  EXPECT_TRUE(Mentions(b.bench.violations, "VCC is not up"));
  RcBench ok("STC89C58RC+");
  // 4400 mV is too low for programming but enough for a read. The 0xFF read below is a blank byte
  // the chip drives, not the -1 of an address without flash.
  ok.PowerUp(4400);
  ok.bench.Supply(ok.Pin(kMcs51Ea), 5000);
  EXPECT_EQ(ok.Read(0x7FFF), 0xFF);
  EXPECT_TRUE(ok.bench.violations.empty()) << ok.bench.violations.front();
}

// ---- STC89LE: patterns on P2.7..P2.0, P1.2, P1.6; P2.4 output enable, P2.6
// program strobe, P1.7 latches the low address from P0.

class LeBench : public StcBench<Stc89LeFlash> {
 public:
  using StcBench::StcBench;

  void PowerUp(int mv = 5000) {
    Vcc(mv);
    Set(kMcs51Ea, 0);
    Set(kMcs51Psen, 0);
    Set(kMcs51Ale, 1);
    Set(kMcs51Rst, 1);
  }
  // The ten pattern pins in one change.
  void Pattern(const char* bits) {
    int pins[10];
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) pins[i] = Pin(Mcs51Port(2, 7 - i));
    pins[8] = Pin(Mcs51Port(1, 2));
    pins[9] = Pin(Mcs51Port(1, 6));
    // Character i becomes bit i, so the string's first character is the lowest bit, matching
    // pins[i]. The read pattern "1111000110" gives 0x18F. Each pattern also carries the resting
    // level of the strobes on port 2.
    for (int i = 0; i < 10; ++i) value |= uint32_t(bits[i] == '1') << i;
    bench.Bus(pins, 10, value);
  }
  void Address(uint32_t a) {
    Port(3, uint8_t(a >> 8));
    // P0 carries the low address first and data later, so the P1.7 pulse must latch it before P0
    // is reused. The high byte stays on P3 throughout.
    Data(uint8_t(a));
    Set(Mcs51Port(1, 7), 1);
    Set(Mcs51Port(1, 7), 0);
  }
  int Read(uint32_t a, const char* pattern = "1111000110") {
    Pattern(pattern);
    Address(a);
    // Takes the low address off P0 before the output is enabled.
    Data(0xFF);
    Set(Mcs51Port(2, 4), 0);
    const int out = Out();
    Set(Mcs51Port(2, 4), 1);
    return out;
  }
  void Program(uint32_t a, uint8_t v, const char* pattern = "1001100010", uint64_t width = 150 * kUs) {
    Pattern(pattern);
    Address(a);
    Data(v);
    Set(Mcs51Port(2, 6), 1);
    bench.Wait(width);
    Set(Mcs51Port(2, 6), 0);
  }
  void Erase(uint64_t held = 300 * kMs) {
    Pattern("1001011111");
    // P2.0 falling starts the hold and P2.2 falling ends it; P2.0 goes back up last.
    Set(Mcs51Port(2, 0), 0);
    bench.Wait(held);
    Set(Mcs51Port(2, 2), 0);
    Set(Mcs51Port(2, 0), 1);
  }
};

TEST(Stc89LeFlash, IdentifiesProgramsByTheLatchedAddressAndKeepsItsOptionBytes) {
  LeBench b("STC89LE516X2");
  b.PowerUp();
  EXPECT_EQ(b.Read(0, "0001000110"), b.chip.id[0]);
  EXPECT_EQ(b.Read(1, "0001000111"), b.chip.id[1]);
  EXPECT_NE(FindStc89Part("STC89LE52AD/X2")->id, b.chip.id);
  b.Program(0x0000, 0x12);
  // The two address bytes differ, so a swapped or unlatched half would put the byte elsewhere.
  b.Program(0xABCD, 0x34);
  b.Program(0xFFFF, 0x56);
  b.Program(0, 0x7F, "1001100011");
  b.Program(1, 0xA5, "1001100011");
  EXPECT_EQ(b.Read(0xABCD), 0x34);
  EXPECT_EQ(b.Read(0xFFFF), 0x56);
  EXPECT_EQ(b.chip.memory[0], 0x12);
  EXPECT_EQ(b.Read(1, "1111000111"), 0xA5);
  EXPECT_EQ(b.chip.options[0], 0x7F);
  b.Erase();
  EXPECT_EQ(b.Read(0xABCD), 0xFF);
  EXPECT_EQ(b.chip.options[1], 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  LeBench s("STC89LE51AD/X2");
  s.PowerUp();
  s.Program(0x0FFF, 0x00);
  s.Program(0x10, 0x00, "1001100010", 50 * kUs);
  // Comes after 0x0FFF was programmed, so the 0x00 still found there shows that the short erase
  // did nothing.
  s.Erase(50 * kMs);
  EXPECT_EQ(s.chip.memory[0x0FFF], 0x00);
  EXPECT_EQ(s.chip.memory[0x10], 0xFF);
  s.Program(0x1000, 0x00);
  EXPECT_TRUE(Mentions(s.bench.violations, "program pulse of"));
  EXPECT_TRUE(Mentions(s.bench.violations, "erase held"));
  EXPECT_TRUE(Mentions(s.bench.violations, "no flash"));
}

// ---- the later STC89C52RC: ALE, PSEN, EA the area; P3.0 output enable, P3.1
// chip enable, P3.2 erase select, P3.3 write enable, P3.4 strobe, P3.7 code.

class Rc09Bench : public StcBench<Stc89Rc2009Flash> {
 public:
  Rc09Bench() : StcBench("STC89C52RC-09") {}

  void Area(int ale, int psen, int ea) {
    Set(kMcs51Ale, ale);
    Set(kMcs51Psen, psen);
    Set(kMcs51Ea, ea);
  }
  void PowerUp(int mv = 5000) {
    // Unlike the two benches above, this one sets its control pins before VCC rises.
    Set(kMcs51Rst, 1);
    Area(0, 1, 1);
    Port(3, 0xF3);
    Vcc(mv);
  }
  void Address(uint32_t a) {
    Port(1, uint8_t(a));
    Port(2, uint8_t(a >> 8));
  }
  int Read(uint32_t a, bool code = true) {
    Area(0, 1, 1);
    // Reading selects the option bytes by P3.7 alone, 0x73 instead of 0xF3; programming them also
    // needs EA low.
    Port(3, code ? 0xF3 : 0x73);
    Address(a);
    Data(0xFF);
    Port(3, code ? 0xF2 : 0x72);
    const int out = Out();
    Port(3, code ? 0xF3 : 0x73);
    return out;
  }
  void Program(uint32_t a, uint8_t v, bool code = true) {
    if (code) {
      Area(0, 1, 1);
    } else {
      Area(0, 1, 0);
    }
    const uint8_t area = code ? 0x80 : 0x00;
    Port(3, uint8_t(area | 0x43));
    Address(a);
    Data(v);
    // For code, P3 goes C3, CB, C9, D9: write enable, chip enable, then strobe, one pin per step.
    // After the wait, C1 drops strobe and write enable together and C3 releases chip enable.
    for (uint8_t p3 : {0x4B, 0x49, 0x59}) Port(3, uint8_t(area | p3));
    bench.Wait(10 * kUs);
    for (uint8_t p3 : {0x41, 0x43}) Port(3, uint8_t(area | p3));
  }
  void Erase(uint64_t held = 250 * kMs) {
    Area(0, 1, 1);
    // Raises erase select with chip enable low; 0x81 ends the hold by dropping erase select before
    // 0x83 releases chip enable.
    Port(3, 0x85);
    bench.Wait(held);
    Port(3, 0x81);
    Port(3, 0x83);
  }
};

TEST(Stc89Rc2009Flash, CodeBootAreaAndOptionBytesRoundTripAndEraseClearsThemAll) {
  Rc09Bench b;
  b.PowerUp();
  b.Program(0x0000, 0x02);
  b.Program(0x1FFF, 0x44);
  const uint8_t entry[3] = {0x75, 0xE7, 0x20};
  // 0xF800 lies beyond the main code, which ends at 0x1FFF, yet it must take bytes and be erased
  // with the rest.
  for (uint32_t i = 0; i < 3; ++i) b.Program(0xF800 + i, entry[i]);
  b.Program(0, 0xEF, false);
  b.Program(1, 0xD3, false);
  b.Vcc(3300);
  EXPECT_EQ(b.Read(0x0000), 0x02);
  EXPECT_EQ(b.Read(0x1FFF), 0x44);
  EXPECT_EQ(b.Read(0xF801), 0xE7);
  EXPECT_EQ(b.Read(0x2000), -1);
  EXPECT_EQ(b.Read(0, false), 0xEF);
  EXPECT_EQ(b.Read(1, false), 0xD3);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  b.Program(0x0010, 0x00);  // at 3.3 V
  EXPECT_TRUE(Mentions(b.bench.violations, "below 4.5 V"));
  EXPECT_EQ(b.chip.memory[0x0010], 0xFF);
  // Cleared so that the next check sees only what the following step adds.
  b.bench.violations.clear();
  b.Vcc(5000);
  b.Erase(20 * kMs);
  EXPECT_TRUE(Mentions(b.bench.violations, "erase held"));
  EXPECT_EQ(b.chip.memory[0], 0x02);
  b.bench.violations.clear();
  b.Erase();
  EXPECT_EQ(b.chip.memory[0], 0xFF);
  EXPECT_EQ(b.chip.memory[0xF800], 0xFF);
  EXPECT_EQ(b.chip.options[1], 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(Stc89Rc2009Flash, TheStandbyAreaTakesNoStrobeAndLeavingTheWriterModeMidPulseIsBroken) {
  Rc09Bench b;
  b.PowerUp();
  b.Area(1, 0, 1);  // standby, as between pages
  // 0xA5 has the erase levels and 0xD9 the program strobe levels; in standby neither may change a
  // byte or raise a violation.
  b.Port(3, 0xA5);
  b.Port(3, 0xD9);
  b.bench.Wait(10 * kUs);
  b.Port(3, 0xC1);
  EXPECT_EQ(b.chip.memory, std::vector<uint8_t>(0x10000, 0xFF));
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  b.Area(0, 1, 1);
  b.Port(3, 0xC3);
  b.Data(0x00);
  // The same three steps as Program, stopped with the strobe still high so that RST falls in
  // mid-pulse.
  for (uint8_t p3 : {0xCB, 0xC9, 0xD9}) b.Port(3, p3);
  b.Set(kMcs51Rst, 0);
  EXPECT_TRUE(Mentions(b.bench.violations, "lost during a program pulse"));
}

}  // namespace
