// The Winbond flash 8051 models on the bench: the MTP parts by their mode
// table as a third party quotes it (documented: CE/OE, the operation codes,
// VPP on EA; 12.5 V for the erase on every part is unconfirmed), the
// boot-area parts by the writer mode the simulator gives them (our reading
// throughout, no source: RST entry, P3.4 strobe, P3.6 boot area, self-timed
// erase without VPP).
#include "sim/chips/w78e5x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Times on the bench count in nanoseconds.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Ties a chip model to the bench and names pins by 8051 signal, so the same test steps work in
// each package. The derived benches add the levels and pulses of their own family.
template <class Chip>
class W78Bench {
 public:
  // The name must be one that FindW78e5xPart knows, because its result is dereferenced right here.
  explicit W78Bench(const char* name, const Mcs51Package& package = Mcs51Dip40())
      : chip(*FindW78e5xPart(name), package), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  // The package turns a signal into a pin number, which is all that changes between DIP40 and
  // PLCC44.
  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void P3(int bit, int level) { Set(Mcs51Port(3, bit), level); }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }
  // A supply in millivolts, unlike Set(kMcs51Ea, level), which gives a logic level. The MTP parts
  // program with 12500 here and ignore pulses under a mere logic high.
  void Ea(int mv) { bench.Supply(Pin(kMcs51Ea), mv); }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  // A0-A15 on P1 and P2; A16 on P3.7 when asked.
  void Address(uint32_t a, bool a16OnP37 = false) {
    for (int bit = 0; bit < 8; ++bit) Set(Mcs51Port(1, bit), (a >> bit) & 1);
    for (int bit = 0; bit < 8; ++bit) Set(Mcs51Port(2, bit), (a >> (8 + bit)) & 1);
    // Driven on request alone, because P3.7 is OE on the MTP parts and an address bit there would
    // change their mode.
    if (a16OnP37) P3(7, (a >> 16) & 1);
  }
  // The byte the chip drives on P0, or -1 while its outputs are off.
  int Out() const { return bench.Driven(p0); }

  // Declared before the bench, which is constructed from it.
  Chip chip;
  ChipBench bench;
  int p0[8];
};

// ---- the MTP parts: P3.0..P3.3, CE = P3.6, OE = P3.7

class MtpBench : public W78Bench<W78MtpFlash> {
 public:
  using W78Bench::W78Bench;

  // Leaves EA at a logic high, so tests that program raise it to 12.5 V afterwards, once VCC is
  // up.
  void PowerUp(int mv = 5000) {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(mv);
    Set(kMcs51Rst, 1);
    Set(kMcs51Ale, 0);
    Set(kMcs51Psen, 1);
    Set(kMcs51Ea, 1);
  }
  // P3.0..P3.3 as "0000"; OE before CE, so that no pulse starts on the way.
  void Mode(const char* bits, int ce, int oe) {
    // The leftmost character is P3.0, so "1000" raises P3.0. BootBench::Mode reads its string the
    // other way round.
    for (int i = 0; i < 4; ++i) P3(i, bits[i] == '1');
    P3(7, oe);
    P3(6, ce);
  }
  // Programming uses the same "0000"; OE low is what makes it a read. No strobe is needed, since
  // the outputs follow the address while CE and OE are low.
  int Read(uint32_t a) {
    Mode("0000", 0, 0);
    Address(a);
    return Out();
  }
  // Mode, address and data are all in place before CE falls and stay put until it rises again. The
  // model reports a change during the pulse and programs nothing.
  void Pulse(const char* bits, uint32_t a, uint8_t v, uint64_t width) {
    Mode(bits, 1, 1);
    Address(a);
    Data(v);
    P3(6, 0);
    bench.Wait(width);
    P3(6, 1);
  }
  void Program(uint32_t a, uint8_t v, uint64_t width = 100 * kUs) { Pulse("0000", a, v, width); }
  // The default of 100 ms is accepted, while 50 ms is reported as too short. Address and data are
  // set to 0 and 0xFF for the pulse.
  void Erase(uint64_t width = 100 * kMs) { Pulse("1000", 0, 0xFF, width); }
};

TEST(W78MtpFlash, EachSizeProgramsReadsAndIdentifiesAndKeepsItsOptionBytesAtTheTop) {
  struct Case {
    const char* name;
    uint32_t size;
    uint8_t device;
  };
  for (const Case& c : {Case{"W78E51", 0x1000, 0x10}, Case{"W78E58B", 0x8000, 0x23}, Case{"W78E516B", 0x10000, 0x24},
                        Case{"W77E54", 0x4000, 0x32}}) {
    SCOPED_TRACE(c.name);
    MtpBench b(c.name);
    EXPECT_EQ(b.chip.code.size(), c.size);
    b.PowerUp();
    // The code that erases under a pulse reads the identification when CE and OE are both low: the
    // company at address 0, the device at address 1.
    b.Mode("1000", 0, 0);
    b.Address(0);
    EXPECT_EQ(b.Out(), kWinbondCompany);
    b.Address(1);
    EXPECT_EQ(b.Out(), c.device);

    b.Ea(12500);
    b.Program(0, 0x5A);
    // Not the last byte, because on the 64 KB part that would be 0xFFFF, which belongs to an
    // option byte and not to code.
    b.Program(c.size - 2, 0x3C);
    // 0x5A & 0xF0 leaves 0x50.
    b.Program(0, 0xF0);  // only clears bits
    // The option byte sits at 0xFFFF on each size, even where code ends at 0x0FFF. 0x7F clears bit
    // 7 and leaves the lock, bit 0, open, so the code reads below still show data.
    b.Program(0xFFFF, 0x7F);
    b.Ea(0);
    b.Vcc(3300);  // the array reads from 3 V
    EXPECT_EQ(b.Read(0), 0x50);
    EXPECT_EQ(b.Read(c.size - 2), 0x3C);
    EXPECT_EQ(b.Read(0xFFFF), 0x7F);
    EXPECT_EQ(b.chip.Security(), 0x7F);
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(W78MtpFlash, TheTwoLowerOptionBytesAreCodeOnlyOnTheFullSizePart) {
  MtpBench small("W78E58");
  small.PowerUp();
  small.Ea(12500);
  small.Program(0xFFFE, 0x12);
  small.Program(0xFFFD, 0x34);
  EXPECT_EQ(small.chip.options[0], 0x34);
  EXPECT_EQ(small.chip.options[1], 0x12);
  // 0x7FFE is where 0xFFFE would land if the model ignored the top address bit of this 32 KB part.
  EXPECT_EQ(small.chip.code[0x7FFE], 0xFF);

  MtpBench full("W78E516");
  full.PowerUp();
  full.Ea(12500);
  // Written before 0xFFFF, because 0x78 has the lock bit clear and would stop any programming
  // after it.
  full.Program(0xFFFE, 0x12);
  full.Program(0xFFFF, 0x78);
  EXPECT_EQ(full.chip.code[0xFFFE], 0x12);
  EXPECT_EQ(full.chip.code[0xFFFF], 0xFF);  // never code
  EXPECT_EQ(full.chip.options[1], 0xFF);
  EXPECT_EQ(full.chip.Security(), 0x78);
}

TEST(W78MtpFlash, EraseTakesAFullPulseAtTheProgrammingVoltageAndClearsCodeAndOptions) {
  MtpBench b("W78E54B");
  b.PowerUp();
  b.Ea(12500);
  b.Program(0x100, 0x00);
  // 0x78 also clears the lock bit, so the code byte has to come first, and the erase below runs on
  // a locked part.
  b.Program(0xFFFF, 0x78);
  b.Erase(50 * kMs);
  // Asserted, so that the element is there when the next line indexes it.
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("shorter than"), std::string::npos) << b.bench.violations[0];
  EXPECT_EQ(b.chip.code[0x100], 0x00);
  // Emptied so that the last check speaks for the full-length erase alone.
  b.bench.violations.clear();

  b.Erase();
  EXPECT_EQ(b.chip.code, std::vector<uint8_t>(0x4000, 0xFF));
  EXPECT_EQ(b.chip.Security(), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(W78MtpFlash, PulsesWithoutTheProgrammingVoltageOnlyDisableTheOutputs) {
  MtpBench b("W78E52");
  b.PowerUp();
  // Without 12.5 V the pulse has no effect, and it is no broken rule either.
  b.Program(0x10, 0x00);  // EA a logic high
  b.Erase();
  b.Ea(12500);
  b.Program(0x20, 0x00);
  b.Ea(0);
  b.Set(kMcs51Ea, 1);
  // The first erase had nothing to clear. This one does: 0x20 still holding 0x00 proves that a
  // logic high on EA does not erase.
  b.Erase();
  EXPECT_EQ(b.chip.code[0x10], 0xFF);
  EXPECT_EQ(b.chip.code[0x20], 0x00);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(W78MtpFlash, BrokenRulesAreReportedAndProgramNothing) {
  struct Case {
    const char* what;
    void (*run)(MtpBench&);
    const char* says;
  };
  const Case cases[] = {
      {"short pulse", [](MtpBench& b) { b.Program(0x10, 0x00, 50 * kUs); }, "shorter than"},
      {"program at 3.3 V",
       [](MtpBench& b) {
         b.Vcc(3300);
         b.Program(0x10, 0x00);
       },
       "below 4.5 V"},
      {"address moves",
       [](MtpBench& b) {
         b.Mode("0000", 1, 1);
         b.Address(0x10);
         b.Data(0x00);
         b.P3(6, 0);
         // The address moves to 0x11 while CE is low. This is why both 0x10 and 0x11 are checked
         // for staying blank.
         b.Address(0x11);
         b.bench.Wait(100 * kUs);
         b.P3(6, 1);
       },
       "changed during"},
      {"VPP drops",
       [](MtpBench& b) {
         b.Mode("0000", 1, 1);
         b.Address(0x10);
         b.Data(0x00);
         b.P3(6, 0);
         // VPP goes away inside the pulse, so the whole pulse counts for nothing although its
         // length is right.
         b.Ea(0);
         b.bench.Wait(100 * kUs);
         b.P3(6, 1);
       },
       "voltage lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MtpBench b("W78E52");
    b.PowerUp();
    b.Ea(12500);
    c.run(b);
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.says), std::string::npos) << b.bench.violations[0];
    EXPECT_EQ(b.chip.code[0x10], 0xFF);
    EXPECT_EQ(b.chip.code[0x11], 0xFF);
  }

  MtpBench early("W78E52");
  early.bench.Ground(early.Pin(kMcs51Gnd));
  // PowerUp is not used here, since it would bring VCC up first. Exactly two reports are expected:
  // one for EA at 12.5 V without VCC and one for 14.5 V; raising VCC in between adds none.
  early.Ea(12500);
  early.Vcc(5000);
  early.Ea(14500);
  ASSERT_EQ(early.bench.violations.size(), 2u);
  EXPECT_NE(early.bench.violations[0].find("while VCC is not up"), std::string::npos);
  EXPECT_NE(early.bench.violations[1].find("absolute maximum"), std::string::npos);
}

TEST(W78MtpFlash, TheLockBlanksCodeReadsAndStopsProgrammingUntilErase) {
  MtpBench b("W78E58B");
  // The low four bits are stuck at 0, so 0xFF programmed there reads as 0xF0. The misread flips
  // bit 7, so the blank 0x0042 reads as 0x7F.
  b.chip.faults.stuck.push_back({0x4321, 0x0F, 0x00});
  b.chip.faults.misread.push_back({0x0042, 0x80});
  b.PowerUp();
  b.Ea(12500);
  b.Program(0x4321, 0xFF);
  EXPECT_EQ(b.Read(0x4321), 0xF0);
  EXPECT_EQ(b.Read(0x0042), 0x7F);
  b.Program(0xFFFF, 0xFE);  // lock only
  // Ignored without a report: the single violation counted at the end is the one about encryption.
  b.Program(0x100, 0x00);
  EXPECT_EQ(b.chip.code[0x100], 0xFF);
  // The cell holds 0xF0, so 0xFF here is the lock at work. The option byte itself stays readable.
  EXPECT_EQ(b.Read(0x4321), 0xFF);
  EXPECT_EQ(b.Read(0xFFFF), 0xFE);
  b.Erase();
  // 0xFB clears bit 2 and leaves bit 0, the lock, set. A code read then drives no outputs and is
  // reported.
  b.Program(0xFFFF, 0xFB);  // encryption without the lock
  EXPECT_EQ(b.Read(0x100), -1);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("encryption"), std::string::npos);
}

// ---- the boot-area parts: P3.3..P3.0, P3.5, P3.4 strobe, P3.6 boot area

class BootBench : public W78Bench<W78BootFlash> {
 public:
  using W78Bench::W78Bench;

  // VCC, the entry levels, RST pulsed; P3.4 high at rest.
  void Enter(int mv = 5000) {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(mv);
    Set(kMcs51Psen, 0);
    Set(kMcs51Ale, 0);
    Set(kMcs51Ea, 0);
    Set(Mcs51Port(2, 6), 1);
    Set(Mcs51Port(2, 7), 1);
    P3(6, 1);
    P3(7, 1);
    // The levels above must stand before RST falls, because the model decides at that edge whether
    // to enter the writer mode.
    Set(kMcs51Rst, 1);
    bench.Wait(1 * kMs);
    Set(kMcs51Rst, 0);
    bench.Wait(1 * kMs);
    // Raised after entry, because a low on this pin is a strobe.
    P3(4, 1);
  }
  // P3.3..P3.0 as "LLLL", then P3.5.
  void Mode(const char* levels, int p35) {
    // The leftmost character is P3.3, so "LLLH" raises P3.0.
    for (int i = 0; i < 4; ++i) P3(3 - i, levels[i] == 'H');
    P3(5, p35);
  }
  int Read(uint32_t a, bool bootArea = false) {
    Mode("LLLL", 0);
    P3(6, bootArea);
    Address(a, true);
    P3(4, 0);
    // The outputs are on while the strobe is low, so the value has to be taken before P3.4 rises.
    int v = Out();
    P3(4, 1);
    return v;
  }
  // The levels must not move while P3.4 is low. The default of 10 us is accepted, and a strobe of
  // 2 us is reported and programs nothing.
  void Program(uint32_t a, uint8_t v, bool bootArea = false, uint64_t width = 10 * kUs) {
    Mode("LLLH", 1);
    P3(6, bootArea);
    Address(a, true);
    Data(v);
    P3(4, 0);
    bench.Wait(width);
    P3(4, 1);
  }
  // Returns with the strobe still low while the erase runs on its own time. The caller waits it
  // out and raises P3.4 before the next operation.
  void StartErase() {
    Mode("LHHL", 1);
    P3(6, 1);
    P3(4, 0);
  }
};

TEST(W78BootFlash, TheWriterModeStartsWhenResetFallsWithItsEntryLevels) {
  BootBench b("W78E516B+4K");
  b.Enter();
  EXPECT_TRUE(b.chip.InWriterMode());
  b.Mode("HHLH", 0);
  b.P3(4, 0);
  EXPECT_EQ(b.Out(), kWinbondCompany);
  b.P3(4, 1);
  // These parts tell company and device apart by the mode levels, not by the address.
  b.Mode("HHLL", 0);
  b.P3(4, 0);
  EXPECT_EQ(b.Out(), 0x24);
  b.P3(4, 1);
  EXPECT_EQ(b.Out(), -1);  // the strobe enables the outputs

  b.Set(kMcs51Rst, 1);
  EXPECT_FALSE(b.chip.InWriterMode());
  // One wrong level at the falling edge is enough, though the others still stand from Enter. Reads
  // then find the outputs off, without a report.
  b.Set(kMcs51Ea, 1);  // EA high at the fall: not the writer mode
  b.Set(kMcs51Rst, 0);
  EXPECT_FALSE(b.chip.InWriterMode());
  EXPECT_EQ(b.Read(0), -1);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(W78BootFlash, MainFlashBootAreaAndOptionByteEachTakeTheirAddresses) {
  struct Case {
    const char* name;
    uint32_t size, bootSize;
    uint32_t bootAddress;  // where a writer addresses the boot area's first byte
  };
  for (const Case& c : {Case{"W78E51C", 0x1000, 0x800, 0x3800}, Case{"W78E58B+4K", 0x8000, 0x1000, 0x8000},
                        Case{"W77E532", 0x20000, 0x1000, 0x20000}, Case{"W78LE516", 0x10000, 0x1000, 0x10000}}) {
    SCOPED_TRACE(c.name);
    BootBench b(c.name);
    EXPECT_EQ(b.chip.boot.size(), c.bootSize);
    b.Enter();
    b.Program(0x0000, 0x11);
    b.Program(c.size - 1, 0x22);
    b.Program(c.size - 1, 0xF0);  // only clears bits
    // Address drives A0 to A16, so for the W77E532 0x20000 goes out as 0 and P3.6 high is what
    // picks the boot area.
    b.Program(c.bootAddress, 0x33, true);
    b.Program(c.bootAddress + c.bootSize - 1, 0x44, true);
    EXPECT_EQ(b.chip.code[0], 0x11);
    EXPECT_EQ(b.chip.boot[c.bootSize - 1], 0x44);

    b.Enter(3300);  // reads at the writers' 3.3 V
    // 0x22 & 0xF0 leaves 0x20. On the 64 KB part this address is 0xFFFF, and P3.6 low keeps it
    // apart from the option byte.
    EXPECT_EQ(b.Read(c.size - 1), 0x20);
    EXPECT_EQ(b.Read(c.bootAddress, true), 0x33);
    EXPECT_EQ(b.Read(0xFFFF, true), 0xFF);  // the option byte, not the boot area

    // Back to 5 V, since programming below 4.5 V is refused.
    b.Enter();
    // Comes last, because 0x7E clears bit 0 and from then on both code and boot area read as 0xFF.
    b.Program(0xFFFF, 0x7E, true);
    EXPECT_EQ(b.chip.option, 0x7E);
    EXPECT_EQ(b.Read(c.bootAddress, true), 0xFF);  // the lock (option bit 0) blanks reads
    EXPECT_EQ(b.Read(0x0000), 0xFF);
    EXPECT_EQ(b.Read(0xFFFF, true), 0x7E);
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(W78BootFlash, EraseRunsItsOwnTimeWithoutVppAndLosesNothingButWhatPowerCuts) {
  BootBench b("W78E54C");
  b.chip.bootFaults.stuck.push_back({0x10, 0x01, 0x00});
  b.Enter();
  b.Program(0x100, 0x00);
  b.Program(0x0000, 0x00, true);
  // 0x7F keeps bit 0 set, so the part stays unlocked.
  b.Program(0xFFFF, 0x7F, true);
  b.StartErase();
  EXPECT_TRUE(b.chip.Erasing());
  // Still busy 1 ms before the worst-case time and done 1 ms later: the model takes the full
  // worst-case time here.
  b.bench.Wait(W78BootFlash::kEraseTime.worstNs - 1 * kMs);
  EXPECT_TRUE(b.chip.Erasing());
  b.P3(4, 1);
  // The extra strobe is reported, but the cycle goes on and finishes on time.
  b.P3(4, 0);  // a strobe inside the cycle
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("during the erase cycle"), std::string::npos);
  b.bench.violations.clear();
  b.bench.Wait(1 * kMs);
  EXPECT_FALSE(b.chip.Erasing());
  EXPECT_EQ(b.chip.code[0x100], 0xFF);
  EXPECT_EQ(b.chip.boot[0], 0xFF);
  // Bit 0 is stuck at 0, so the erased cell shows 0xFE.
  EXPECT_EQ(b.chip.boot[0x10], 0xFE);  // the stuck cell
  EXPECT_EQ(b.chip.option, 0xFF);

  // The strobe was left low inside the erase and must rise before a new one can begin.
  b.P3(4, 1);
  b.Program(0x200, 0x00);
  b.StartErase();
  // Power goes before the cycle is over, so nothing is erased and the byte at 0x200 keeps its
  // 0x00.
  b.Vcc(0);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("power lost"), std::string::npos);
  EXPECT_EQ(b.chip.code[0x200], 0x00);
  b.bench.violations.clear();

  b.Enter();
  b.Mode("LHHL", 1);
  // Otherwise the steps of StartErase, but with P3.6 low, and this is reported and starts no
  // erase.
  b.P3(6, 0);
  b.P3(4, 0);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("P3.6 low"), std::string::npos);
  EXPECT_FALSE(b.chip.Erasing());
}

TEST(W78BootFlash, BrokenRulesAreReportedAndProgramNothing) {
  struct Case {
    const char* what;
    void (*run)(BootBench&);
    const char* says;
  };
  const Case cases[] = {
      {"short strobe", [](BootBench& b) { b.Program(0x10, 0x00, false, 2 * kUs); }, "shorter than"},
      {"program at 3.3 V",
       [](BootBench& b) {
         b.Vcc(3300);
         b.Program(0x10, 0x00);
       },
       "below 4.5 V"},
      {"data moves",
       [](BootBench& b) {
         b.Mode("LLLH", 1);
         b.P3(6, 0);
         b.Address(0x10, true);
         b.Data(0x00);
         b.P3(4, 0);
         // The data changes while the strobe is low, and even a strobe of full length then
         // programs nothing.
         b.Data(0x01);
         b.bench.Wait(10 * kUs);
         b.P3(4, 1);
       },
       "changed during"},
      {"12 V on EA", [](BootBench& b) { b.Ea(12500); }, "at most VCC + 0.5 V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootBench b("W78E52C");
    b.Enter();
    c.run(b);
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.says), std::string::npos) << b.bench.violations[0];
    EXPECT_EQ(b.chip.code[0x10], 0xFF);
  }
}

TEST(W78BootFlash, FiveVoltsOnEaWhileWritingIsAllowedAndFaultsShowAtTheirAddress) {
  BootBench b("W78E516B+4K", Mcs51Plcc44());
  b.chip.faults.misread.push_back({0x1234, 0x01});
  // All bits of this boot cell are stuck at 0, so 0x5A reads back as 0x00. The writer's address
  // 0x10ABC is offset 0x0ABC in the boot area.
  b.chip.bootFaults.stuck.push_back({0x0ABC, 0xFF, 0x00});
  b.Enter();
  // Raised after Enter, because EA has to be low when RST falls.
  b.Ea(5000);
  b.Program(0x1234, 0xA5);
  b.Program(0x10ABC, 0x5A, true);
  b.Ea(0);
  // The misread flips bit 0: 0xA5 becomes 0xA4.
  EXPECT_EQ(b.Read(0x1234), 0xA4);
  EXPECT_EQ(b.Read(0x10ABC, true), 0x00);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

}  // namespace
