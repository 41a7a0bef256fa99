// The MSP430 JTAG model on the bench, driven with the access sequences of the
// maker's JTAG programming guide: fuse check, identification, CPU control,
// memory reads and writes, the quick read; and what the part refuses.
#include "sim/chips/msp430_jtag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// The host side of the guide, bit by bit on the bench pins.
class GuideHost {
 public:
  // Members are initialised in declaration order, so chip must stay ahead of bench and p, which
  // are both built from it.
  explicit GuideHost(const std::string& name) : chip(MakeMsp430Jtag(name)), bench(*chip), p(chip->part().pins) {}

  // The JTAG inputs and RST are already high when VCC rises, and TEST goes up last. Parts whose
  // pin-out gives 0 for TEST skip that step.
  void PowerUp(int mv = 3000) {
    bench.Ground(p.vss);
    for (int pin : {p.rst, p.tck, p.tms, p.tdi}) bench.Set(pin, 1);
    bench.Supply(p.vcc, mv);
    if (p.test) bench.Set(p.test, 1);
  }
  // Leaves TCK high. TMS and TDI are set before the call, so they are steady at the rising edge,
  // where a TAP samples them.
  void Pulse() {
    bench.Set(p.tck, 0);
    bench.Set(p.tck, 1);
  }
  int Tdo() const { return chip->Output(p.tdo); }
  // Six clocks into Test-Logic-Reset, then Run-Test/Idle; `fuseCheck` adds the TMS pulse.
  void ResetTap(bool fuseCheck = true) {
    bench.Set(p.tdi, 1);
    bench.Set(p.tms, 1);
    for (int i = 0; i < 6; ++i) Pulse();
    bench.Set(p.tck, 0);
    bench.Set(p.tms, 0);
    bench.Set(p.tck, 1);
    if (fuseCheck) {
      // TCK stays high through these TMS edges, so the TAP does not step. Together with the low
      // that follows, TMS falls twice.
      bench.Set(p.tms, 1);
      bench.Set(p.tms, 0);
      bench.Set(p.tms, 1);
    }
    // Back to Run-Test/Idle with TMS low.
    bench.Set(p.tms, 0);
    Pulse();
  }
  // Expects the TAP in a shift state and returns it to Run-Test/Idle. Bits go most significant
  // first, and TDO is read before the clock that moves the register on. TMS rises with the last
  // bit, so that one clock both shifts it and leaves the shift state.
  uint16_t Shift(int bits, uint16_t data) {
    uint16_t out = 0;
    for (int i = bits - 1; i >= 0; --i) {
      bench.Set(p.tdi, data >> i & 1);
      if (i == 0) bench.Set(p.tms, 1);
      // An undriven TDO counts as 1, so a silent port gives 0xFF for an instruction and 0xFFFF for
      // a data word.
      out = uint16_t(out << 1 | (Tdo() < 0 ? 1 : Tdo()));
      Pulse();
    }
    // In Run-Test/Idle TDI carries TCLK, so it goes back to the level last set by Tclk. Left at
    // the final data bit, it could give the CPU an unwanted clock edge.
    bench.Set(p.tdi, tclk);
    Pulse();
    bench.Set(p.tms, 0);
    Pulse();
    return out;
  }
  // Two clocks with TMS high pass Select-DR and reach Select-IR; two with TMS low go through
  // capture into shift. The byte returned is what the port shifted out meanwhile, which the tests
  // compare with the JTAG identity.
  uint8_t Ir(uint8_t instruction) {
    bench.Set(p.tms, 1);
    Pulse();
    Pulse();
    bench.Set(p.tms, 0);
    Pulse();
    Pulse();
    return uint8_t(Shift(8, instruction));
  }
  // One clock with TMS high stops at Select-DR, so the scan reaches the register chosen by the
  // last Ir. That choice holds over repeated calls.
  uint16_t Dr(uint16_t value) {
    bench.Set(p.tms, 1);
    Pulse();
    bench.Set(p.tms, 0);
    Pulse();
    Pulse();
    return Shift(16, value);
  }
  void Tclk(int level) {
    tclk = level;
    bench.Set(p.tdi, level);
  }
  // Clocks the CPU until bit 7 of the word read back is set, with at most seven reads. It returns
  // either way, without telling the caller which happened.
  void SetInstrFetch() {
    Ir(0x28);
    for (int i = 0; i < 7 && !(Dr(0) & 0x0080); ++i) {
      Tclk(0);
      Tclk(1);
    }
  }
  // Ends with TCLK high, which is why the memory accesses lower it first. ReleaseCpu undoes the
  // hold by writing the same control word with bit 3 clear, 0x2401 for 0x2409.
  void HaltCpu() {
    SetInstrFetch();
    Ir(0x82);
    Dr(0x3FFF);
    Tclk(0);
    Ir(0xC8);
    Dr(0x2409);
    Tclk(1);
  }
  void ReleaseCpu() {
    Tclk(0);
    Ir(0xC8);
    Dr(0x2401);
    Ir(0x21);
    Tclk(1);
  }
  // The address goes in as the word after 0x4030, with one TCLK pulse between them. TCLK is low on
  // return.
  void SetPc(uint16_t address) {
    SetInstrFetch();
    Ir(0xC8);
    Dr(0x3401);
    Ir(0x82);
    Dr(0x4030);
    Tclk(0);
    Tclk(1);
    Dr(address);
    Tclk(0);
    Ir(0x21);
    Tclk(1);
    Tclk(0);
    Ir(0xC8);
    Dr(0x2401);
  }
  // Halts and releases the CPU around each access, so calls can follow one another freely. A byte
  // access differs only in bit 4 of the control word. The data is scanned out after the TCLK
  // pulse.
  uint16_t ReadMem(uint16_t address, bool byte = false) {
    HaltCpu();
    Tclk(0);
    Ir(0xC8);
    Dr(byte ? 0x2419 : 0x2409);
    Ir(0xC1);
    Dr(address);
    Ir(0xA1);
    Tclk(1);
    Tclk(0);
    const uint16_t v = Dr(0);
    ReleaseCpu();
    return v;
  }
  // Unlike a read, the value must be in the data register before TCLK rises. Bit 0 of the control
  // word is clear here and set for reads.
  void WriteMem(uint16_t address, uint16_t value) {
    HaltCpu();
    Tclk(0);
    Ir(0xC8);
    Dr(0x2408);
    Ir(0xC1);
    Dr(address);
    Ir(0xA1);
    Dr(value);
    Tclk(1);
    ReleaseCpu();
  }
  // Takes the CPU: true once it reports itself synchronised.
  bool Synchronise() {
    Ir(0xC8);
    Dr(0x2401);
    Ir(0x28);
    // The bound turns a CPU that never sets bit 9 into a false result instead of an endless loop.
    for (int i = 0; i < 50; ++i) {
      if (Dr(0) & 0x0200) return true;
    }
    return false;
  }
  uint8_t ExecutePuc() {
    Ir(0xC8);
    Dr(0x2C01);
    // The same register is still selected, so this clears bit 11 again and ends the reset request.
    Dr(0x2401);
    for (int level : {0, 1, 0, 1, 0}) Tclk(level);
    const uint8_t id = Ir(0x21);
    Tclk(1);
    WriteMem(0x0120, 0x5A80);
    return id;
  }

  std::shared_ptr<Msp430Jtag> chip;
  ChipBench bench;
  const Msp430PinOut& p;
  int tclk = 1;
};

TEST(Msp430JtagChip, TheFuseCheckDecidesWhetherTheDataRegistersAnswer) {
  const struct {
    bool fuseCheck;
    bool blown;
    bool bypassed;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fuseCheck) + std::to_string(c.blown));
    GuideHost host("MSP430F1121A");
    host.chip->fuseBlown = c.blown;
    host.PowerUp();
    host.ResetTap(c.fuseCheck);
    for (int trial = 0; trial < 3; ++trial) {
      EXPECT_EQ(host.Ir(0x28), kMsp430JtagId);
      const uint16_t v = host.Dr(0xAAAA);
      // A bypassed scan is one bit late: 0xAAAA, 1010..., comes back as 0101..., or 0x5555. An
      // intact fuse without the check is bypassed just like a blown one, while the identity still
      // reads correctly.
      EXPECT_EQ(v == 0x5555, c.bypassed) << std::hex << v;
    }
    EXPECT_TRUE(host.bench.violations.empty());
  }
}

TEST(Msp430JtagChip, IdentificationReadsTheTypeWordAndThePucHoldsTheWatchdog) {
  for (const char* name : {"MSP430F1121A", "MSP430F149"}) {
    SCOPED_TRACE(name);
    GuideHost host(name);
    host.PowerUp();
    host.ResetTap();
    ASSERT_NE(host.Ir(0x28), 0);
    host.Dr(0xAAAA);
    ASSERT_TRUE(host.Synchronise());
    const Msp430Part& part = host.chip->part();
    EXPECT_EQ(host.ReadMem(kMsp430DeviceType), part.deviceType[0] | part.deviceType[1] << 8);
    EXPECT_EQ(host.ExecutePuc(), kMsp430JtagId);
    // Exactly one write means that identifying the part and reading its type word wrote nothing.
    ASSERT_EQ(host.chip->Writes().size(), 1u);
    EXPECT_EQ(host.chip->Writes()[0].address, kMsp430Wdtctl);
    EXPECT_EQ(host.chip->Writes()[0].value, 0x5A80);
    EXPECT_TRUE(host.chip->WatchdogHeld());
    // The low byte 0x80 reads back as written, but the high byte reads 0x69 instead of the 0x5A
    // sent.
    EXPECT_EQ(host.ReadMem(kMsp430Wdtctl), 0x6980);
    EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
  }
}

TEST(Msp430JtagChip, ACpuThatNeverSynchronisesOrIsHeldInResetNeverReportsTce) {
  GuideHost host("MSP430F1121A");
  host.chip->neverSynchronises = true;
  host.PowerUp();
  host.ResetTap();
  EXPECT_FALSE(host.Synchronise());

  GuideHost held("MSP430F1121A");
  held.PowerUp();
  held.bench.Set(held.p.rst, 0);
  held.ResetTap();
  EXPECT_FALSE(held.Synchronise());
  held.bench.Set(held.p.rst, 1);
  // Releasing RST is enough; the TAP needs no second reset.
  EXPECT_TRUE(held.Synchronise());
}

TEST(Msp430JtagChip, QuickReadFromStartMinusFourReadsTheInformationMemoryInOrder) {
  GuideHost host("MSP430F1121A");
  // Since 7 is odd, the 256 bytes all differ, so a read from a wrong address shows up.
  for (int i = 0; i < 256; ++i) host.chip->SetByte(uint16_t(kMsp430InfoStart + i), uint8_t(i * 7 + 3));
  host.PowerUp();
  host.ResetTap();
  host.SetPc(kMsp430InfoStart - 4);
  host.HaltCpu();
  host.Tclk(0);
  host.Ir(0xC8);
  host.Dr(0x2409);
  host.Ir(0xC2);
  // One TCLK pulse fetches each word and no address is sent, so a pulse too many or too few would
  // shift all later words.
  for (int k = 0; k < 32; ++k) {
    host.Tclk(1);
    host.Tclk(0);
    EXPECT_EQ(host.Dr(0), host.chip->Word(uint16_t(kMsp430InfoStart + 2 * k))) << k;
  }
  host.ReleaseCpu();
  // Single accesses: a byte of the information memory, a word through RAM.
  EXPECT_EQ(host.ReadMem(kMsp430InfoStart + 5, true), uint8_t(5 * 7 + 3));
  host.WriteMem(0x0210, 0xBEEF);
  EXPECT_EQ(host.ReadMem(0x0210), 0xBEEF);
  EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
}

TEST(Msp430JtagChip, ThePortAnswersOnlyPoweredGroundedAndWithTestHigh) {
  const struct {
    const char* what;
    int mv;
    bool grounded;
    int test;
    bool answers;
    bool breach;
  } cases[] = {
      {"3.0 V", 3000, true, 1, true, false},
      {"1.8 V", 1800, true, 1, true, false},
      {"no VCC", 0, true, 1, false, false},
      {"VSS open", 3000, false, 1, false, false},
      {"TEST low", 3000, true, 0, false, false},
      {"3.9 V", 3900, true, 1, false, false},
      {"5 V", 5000, true, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GuideHost host("MSP430F1121A");
    host.PowerUp(c.mv);
    // Ground and TEST change only after a normal power-up, so these cases test losing the
    // condition.
    host.bench.Ground(host.p.vss, c.grounded);
    host.bench.Set(host.p.test, c.test);
    host.ResetTap();
    EXPECT_EQ(host.Ir(0x28) == kMsp430JtagId, c.answers);
    // At 3.9 V the port is silent but nothing is reported; only 5 V counts as a breach.
    EXPECT_EQ(!host.bench.violations.empty(), c.breach);
  }
}

TEST(Msp430JtagChip, AWrongIdentityAndUnmodelledAccessesShowAsSuch) {
  GuideHost host("MSP430F1121A");
  host.chip->jtagId = 0x91;
  host.PowerUp();
  host.ResetTap();
  EXPECT_EQ(host.Ir(0x28), 0x91);
  host.Dr(0xAAAA);
  ASSERT_TRUE(host.Synchronise());
  host.WriteMem(0xF000, 0x1234);
  // The direct write leaves the flash word erased and is reported once.
  EXPECT_EQ(host.chip->Word(0xF000), 0xFFFF);
  ASSERT_EQ(host.bench.violations.size(), 1u);
  EXPECT_NE(host.bench.violations[0].find("flash controller"), std::string::npos);
  host.bench.violations.clear();
  host.Ir(0x44);
  EXPECT_EQ(host.bench.violations.size(), 1u);
  host.bench.violations.clear();

  // The watchdog word takes only writes with its password; others reset the CPU.
  host.ResetTap();
  ASSERT_TRUE(host.Synchronise());
  host.WriteMem(kMsp430Wdtctl, 0x5A80);
  EXPECT_TRUE(host.chip->WatchdogHeld());
  // The high byte is 0x12, not 0x5A, so the CPU resets and the watchdog hold is lost, without a
  // bench violation.
  host.WriteMem(kMsp430Wdtctl, 0x1280);
  EXPECT_FALSE(host.chip->WatchdogHeld());
  EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
}

}  // namespace
