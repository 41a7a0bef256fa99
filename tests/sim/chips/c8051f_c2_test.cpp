// The C8051F model on the bench, driven as the maker's C2 description and
// flash-programming note drive it: a strobe is C2CK low then high, a bit the
// part sends is read while C2CK is high again, the host releases C2D (its
// pull-up) for the part's fields.
#include "sim/chips/c8051f_c2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_bench.h"

namespace {

// Nanoseconds C2CK stays at each level in Strobe, so one strobe takes 400 ns. The low half must
// stay short, because the model reports a longer low as neither strobe nor reset.
constexpr uint64_t kHalf = 200;

// Bit-bangs the two wires in layers: Strobe, Send, Receive and Wait form the fields, the register
// methods join fields into frames, and the flash commands exchange bytes through the register that
// EnableProgramming leaves selected. Nothing here checks bus rules; breaches by the host collect
// in bench.violations for the tests to inspect.
class C2Host {
 public:
  explicit C2Host(C8051fC2& chip) : chip_(chip), bench(chip) {}

  // Both lines are already high when the supply arrives, so the part sees no C2CK edge while it
  // powers up.
  void PowerUp(int mv = 3300) {
    bench.Ground(kC2GndPin);
    bench.Set(kC2ckPin, 1);
    bench.Set(kC2dPin, 1);
    bench.Supply(kC2VddPin, mv);
  }
  // The recovery wait belongs to the reset: a strobe sent straight after the rising edge is
  // reported as a breach.
  void Reset() {
    bench.Set(kC2ckPin, 0);
    bench.Wait(kC2ResetLowNs);
    bench.Set(kC2ckPin, 1);
    bench.Wait(kC2ResetRecoveryNs);
  }
  void Strobe() {
    bench.Set(kC2ckPin, 0);
    bench.Wait(kHalf);
    bench.Set(kC2ckPin, 1);
    bench.Wait(kHalf);
  }
  // C2D as the host reads it: the part's level, else the pull-up.
  int Sense() const { return chip_.Output(kC2dPin) == 0 ? 0 : 1; }
  // Least significant bit first, with C2D set before C2CK falls: Send(2, 2) puts out 0, then 1.
  void Send(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      bench.Set(kC2dPin, (value >> i) & 1);
      Strobe();
    }
    // Releasing C2D lets Sense see the part's level in the fields that follow; a host still
    // holding it low would be fighting the part.
    bench.Set(kC2dPin, 1);
  }
  // Strobes before sampling, since a bit appears once C2CK is high again. The first bit read
  // becomes bit 0.
  uint8_t Receive() {
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
      Strobe();
      value = uint8_t(value | Sense() << i);
    }
    return value;
  }
  // Strobes until the part shows 1, at most 101 times, then returns without telling the caller
  // whether it gave up. With no part driving the line the pull-up reads as 1, so it ends after the
  // first strobe.
  void Wait() {
    Strobe();
    for (int n = 0; n < 100 && !Sense(); ++n) Strobe();
  }

  // The selected address stays in force for later data frames, so WriteData and ReadData carry
  // none of their own. The frame is a start strobe, the instruction 3, eight address bits and a
  // stop strobe, with no wait field.
  void WriteAddress(uint8_t a) {
    Strobe();
    Send(3, 2);
    Send(a, 8);
    Strobe();
  }
  uint8_t ReadStatus() {
    Strobe();
    Send(2, 2);
    const uint8_t v = Receive();
    Strobe();
    return v;
  }
  // The second two-bit field is the length, where 0 stands for one byte. Wait comes after the data
  // here, but before it in ReadData, where the part must first fetch the byte.
  void WriteData(uint8_t d) {
    Strobe();
    Send(1, 2);
    Send(0, 2);
    Send(d, 8);
    Wait();
    Strobe();
  }
  uint8_t ReadData() {
    Strobe();
    Send(0, 2);
    Send(0, 2);
    Wait();
    const uint8_t v = Receive();
    Strobe();
    return v;
  }

  uint8_t ReadRegister(uint8_t a) {
    WriteAddress(a);
    return ReadData();
  }
  // One status frame is 12 strobes, or 4.8 us, so with the pause a poll takes about 5.8 us. After
  // 100000 polls it returns even if InBusy is still set.
  void AwaitNotBusy() {
    for (int n = 0; n < 100000 && (ReadStatus() & kC2InBusy); ++n) bench.Wait(1'000);
  }
  void AwaitReady() {
    for (int n = 0; n < 100000 && !(ReadStatus() & kC2OutReady); ++n) bench.Wait(10'000);
  }
  void Put(uint8_t byte) {
    WriteData(byte);
    AwaitNotBusy();
  }
  // ReadData also runs when AwaitReady has given up, so a part that never answers shows up as a
  // wrong status or a violation, not as a hang.
  uint8_t Answer() {
    AwaitReady();
    return ReadData();
  }

  // The order matters: reset, 0x02, 0x01, the settling time, then FPDAT selected. Put and Answer
  // rely on that last selection, so a WriteAddress to another register breaks the commands after
  // it until FPDAT is selected again.
  void EnableProgramming() {
    Reset();
    WriteAddress(kC2FpctlAddress);
    WriteData(0x02);
    WriteData(0x01);
    bench.Wait(kC2ProgrammingSettleNs);
    WriteAddress(chip_.part().fpdat);
  }
  // The three arming bytes go out only once the command itself is accepted; a refused command
  // returns its status at once.
  uint8_t Erase() {
    Put(0x03);
    if (uint8_t s = Answer(); s != kC2CommandOk) return s;
    for (uint8_t arm : {0xDE, 0xAD, 0xA5}) Put(arm);
    return Answer();
  }
  // The status of the command, then of the address; 0x0D when both pass.
  uint8_t Open(uint8_t command, uint32_t address, uint8_t length) {
    Put(command);
    if (uint8_t s = Answer(); s != kC2CommandOk) return s;
    // High byte first: 0x3D80 goes out as 0x3D, then 0x80. The length is a single byte, so a block
    // of 256 would be sent as 0.
    Put(uint8_t(address >> 8));
    Put(uint8_t(address));
    Put(length);
    return Answer();
  }
  // There is one status for the whole block, after its last byte; between bytes Put waits just for
  // InBusy to clear.
  uint8_t WriteBlock(uint32_t address, const std::vector<uint8_t>& bytes) {
    if (uint8_t s = Open(0x07, address, uint8_t(bytes.size())); s != kC2CommandOk) return s;
    for (uint8_t b : bytes) Put(b);
    return Answer();
  }
  // A refused block returns before the clear, so the vector keeps what an earlier read left in it.
  // Each data byte is awaited through OutReady, and no closing status is read.
  uint8_t ReadBlock(uint32_t address, int length, std::vector<uint8_t>& into) {
    if (uint8_t s = Open(0x06, address, uint8_t(length)); s != kC2CommandOk) return s;
    into.clear();
    for (int i = 0; i < length; ++i) into.push_back(Answer());
    return kC2CommandOk;
  }

 private:
  C8051fC2& chip_;

 public:
  ChipBench bench;
};

// Bytes follow from the address, so data landing at the wrong place shows. Pattern(0x80, 128)
// starts with 128 * 7 + 3 = 899, cut to 0x83.
std::vector<uint8_t> Pattern(uint32_t first, int n) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(uint8_t((first + uint32_t(i)) * 7 + 3));
  return bytes;
}

TEST(C8051fC2, AnswersItsFamilyIdentityOnlyWhenPoweredAndPresent) {
  struct Case {
    const char* part;
    uint8_t id;
    uint8_t fpdat;
  };
  for (const Case& c : {Case{"C8051F320", 0x09, 0xB4}, Case{"C8051F340", 0x0F, 0xAD}, Case{"C8051F410", 0x0C, 0xB4},
                        Case{"C8051F920", 0x16, 0xB4}, Case{"C8051F360", 0x12, 0xB4}}) {
    SCOPED_TRACE(c.part);
    C8051fC2 chip(*FindC8051fPart(c.part));
    EXPECT_EQ(chip.part().fpdat, c.fpdat);
    C2Host host(chip);
    host.bench.Ground(kC2GndPin);
    // Every bit is sensed from the pull-up, which gives 0xFF. The same happens below once the chip
    // is marked absent.
    EXPECT_EQ(host.ReadRegister(kC2DeviceIdAddress), 0xFF) << "unpowered: nobody drives C2D";
    host.PowerUp();
    host.Reset();
    EXPECT_EQ(host.ReadRegister(kC2DeviceIdAddress), c.id);
    EXPECT_EQ(host.ReadRegister(kC2RevIdAddress), chip.part().revId);
    chip.absent = true;
    EXPECT_EQ(host.ReadRegister(kC2DeviceIdAddress), 0xFF);
    EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
  }
}

TEST(C8051fC2, ErasesWritesAndReadsBlocksAndOnlyClearsBits) {
  C8051fC2 chip(*FindC8051fPart("C8051F320"));
  // A programmed byte planted before the erase, so that 0xFF afterwards proves the erase did
  // something.
  chip.flash()[0x100] = 0x00;
  C2Host host(chip);
  host.PowerUp();
  host.EnableProgramming();
  EXPECT_EQ(host.Erase(), kC2CommandOk);
  EXPECT_EQ(chip.flash()[0x100], 0xFF);
  const std::vector<uint8_t> data = Pattern(0x80, 128);
  EXPECT_EQ(host.WriteBlock(0x80, data), kC2CommandOk);
  std::vector<uint8_t> back;
  EXPECT_EQ(host.ReadBlock(0x80, 128, back), kC2CommandOk);
  EXPECT_EQ(back, data);
  EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();

  // A second write of other data cannot set bits back to 1.
  EXPECT_EQ(host.WriteBlock(0x80, std::vector<uint8_t>(1, 0xFF)), kC2CommandOk);
  // The cell holds 0x83, and programming 0xFF can clear no bit of it, so it stays 0x83. The
  // command still reports success; the breach shows only among the violations.
  EXPECT_EQ(chip.flash()[0x80], data[0]);
  ASSERT_EQ(host.bench.violations.size(), 1u);
  EXPECT_NE(host.bench.violations[0].find("needs an erase"), std::string::npos);
}

TEST(C8051fC2, RefusesBlocksPastTheLockByteAndLockedPagesUntilADeviceErase) {
  C8051fC2 chip(*FindC8051fPart("C8051F320"));
  C2Host host(chip);
  host.PowerUp();
  host.EnableProgramming();
  std::vector<uint8_t> back;
  EXPECT_EQ(host.ReadBlock(0x3D80, 128, back), kC2CommandOk) << "the block that ends with the lock byte";
  EXPECT_EQ(host.ReadBlock(0x3E00, 128, back), kC2BadAddress) << "reserved area";
  // All bytes but the last are 0xFF and change nothing, so this write programs just the lock byte
  // at 0x3D80 + 127 = 0x3DFF.
  std::vector<uint8_t> lastBlock(128, 0xFF);
  lastBlock.back() = 0x00;
  EXPECT_EQ(host.WriteBlock(0x3D80, lastBlock), kC2CommandOk);
  EXPECT_EQ(chip.LockByte(), 0x00);
  for (uint32_t at : {0x0000u, 0x2000u, 0x3D80u}) {
    EXPECT_EQ(host.ReadBlock(at, 128, back), kC2BadAddress) << at;
    EXPECT_EQ(host.WriteBlock(at, Pattern(at, 128)), kC2BadAddress) << at;
  }
  // A device erase is accepted even with every page locked, and it clears the lock byte along with
  // the rest.
  EXPECT_EQ(host.Erase(), kC2CommandOk);
  EXPECT_EQ(chip.LockByte(), 0xFF);
  EXPECT_EQ(host.ReadBlock(0x0000, 128, back), kC2CommandOk);

  // A partial lock: ~0xFD = 2 pages from 0 and the lock byte's page.
  chip.flash()[chip.part().lockAddress] = 0xFD;
  // Pages are 512 bytes, so two locked pages cover 0x0000 to 0x03FF: the block at 0x0380 is the
  // last refused and 0x0400 the first allowed. 0x3C00 starts the page that holds the lock byte.
  EXPECT_EQ(host.ReadBlock(0x0380, 128, back), kC2BadAddress);
  EXPECT_EQ(host.ReadBlock(0x0400, 128, back), kC2CommandOk);
  EXPECT_EQ(host.ReadBlock(0x3C00, 128, back), kC2BadAddress);
  EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
}

TEST(C8051fC2, PlantedFaultsShowAsTheHostSeesThem) {
  C8051fC2 chip(*FindC8051fPart("C8051F340"));
  chip.faults.misread.push_back({0x0085, 0x10});
  chip.faults.stuck.push_back({0x0090, 0x01, 0x01});
  chip.refusedBlocks.insert(0x0100);
  chip.refusedCommands.insert(0x03);
  C2Host host(chip);
  host.PowerUp();
  host.EnableProgramming();
  EXPECT_EQ(host.Erase(), kC2CommandInvalid);
  // Zeros can be programmed over any content, so the refused erase above does not matter to this
  // write.
  const std::vector<uint8_t> data(128, 0x00);
  EXPECT_EQ(host.WriteBlock(0x80, data), kC2CommandOk);
  std::vector<uint8_t> back;
  ASSERT_EQ(host.ReadBlock(0x80, 128, back), kC2CommandOk);
  // Indexes count from the block's start at 0x80, so the faults planted at 0x0085 and 0x0090
  // appear at 0x05 and 0x10; 0x11 shows that a neighbour is untouched.
  EXPECT_EQ(back[0x05], 0x10);
  EXPECT_EQ(back[0x10], 0x01);
  EXPECT_EQ(back[0x11], 0x00);
  EXPECT_EQ(host.ReadBlock(0x100, 128, back), kC2BadAddress);

  chip.faults.neverReady = true;
  // WriteData rather than Put, which would poll to its limit on a part that stays busy.
  host.WriteData(0x06);
  for (int n = 0; n < 50; ++n) {
    host.bench.Wait(1'000'000);
    EXPECT_TRUE(host.ReadStatus() & kC2InBusy);
  }
  EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
}

TEST(C8051fC2, BusyTimesAndStatusBitsFollowTheProgrammingInterface) {
  for (BusyTime which : {BusyTime::Typical, BusyTime::Worst}) {
    C8051fC2 chip(*FindC8051fPart("C8051F350"));
    chip.busy = which;
    C2Host host(chip);
    host.PowerUp();
    host.EnableProgramming();
    // Two bytes, so that the first is not the last and its busy time can be seen without a block
    // status following it.
    ASSERT_EQ(host.Open(0x07, 0x0000, 2), kC2CommandOk);
    host.WriteData(0x12);
    const uint64_t written = host.bench.pins.now;
    while (host.ReadStatus() & kC2InBusy) host.bench.Wait(1'000);
    const uint64_t took = host.bench.pins.now - written;
    EXPECT_GE(took, chip.part().writeByte.Of(which));
    // The margin of 20 us leaves room for the polling step of about 5.8 us.
    EXPECT_LT(took, chip.part().writeByte.Of(which) + 20'000);
    EXPECT_EQ(chip.flash()[0], 0x12);
    EXPECT_FALSE(host.ReadStatus() & kC2OutReady) << "no status until the last byte";
    host.Put(0x34);
    EXPECT_EQ(host.Answer(), kC2CommandOk);
    EXPECT_FALSE(host.ReadStatus() & kC2OutReady) << "reading FPDAT takes the byte";
    EXPECT_TRUE(host.bench.violations.empty()) << host.bench.violations.front();
  }
}

TEST(C8051fC2, ReportsBrokenRulesOfTheWireAndTheProgrammingNote) {
  // The lambdas capture nothing, so they convert to plain function pointers. Only the first
  // violation is compared, so a case must not break another rule before the one it names.
  struct Case {
    const char* what;
    void (*run)(C2Host&, C8051fC2&);
    const char* expected;
  };
  const Case cases[] = {
      {"C2CK low between a strobe and a reset",
       [](C2Host& h, C8051fC2&) {
         h.bench.Set(kC2ckPin, 0);
         h.bench.Wait(10'000);
         h.bench.Set(kC2ckPin, 1);
       },
       "too long for a strobe"},
      {"strobe right after the reset",
       [](C2Host& h, C8051fC2&) {
         // Reset written out by hand, because Reset() would add the recovery wait this case leaves
         // out.
         h.bench.Set(kC2ckPin, 0);
         h.bench.Wait(kC2ResetLowNs);
         h.bench.Set(kC2ckPin, 1);
         h.Strobe();
       },
       "needs 2 us"},
      {"flash command before the 20 ms",
       [](C2Host& h, C8051fC2& c) {
         // The steps of EnableProgramming without its settling wait.
         h.Reset();
         h.WriteAddress(kC2FpctlAddress);
         h.WriteData(0x02);
         h.WriteData(0x01);
         h.WriteAddress(c.part().fpdat);
         h.WriteData(0x06);
       },
       "needs 20 ms"},
      {"FPDAT without programming enabled",
       [](C2Host& h, C8051fC2& c) {
         h.Reset();
         h.WriteAddress(c.part().fpdat);
         h.WriteData(0x06);
       },
       "before flash programming was enabled"},
      {"FPDAT at the other families' address on a C8051F34x",
       [](C2Host& h, C8051fC2&) {
         h.EnableProgramming();
         h.WriteAddress(0xB4);
         h.WriteData(0x06);
       },
       "register 0xB4, which is not modelled"},
      {"a second byte while InBusy",
       [](C2Host& h, C8051fC2&) {
         h.EnableProgramming();
         h.Open(0x07, 0x0000, 2);
         // WriteData does not wait for InBusy as Put does, so the next byte arrives while this one
         // is still being programmed.
         h.WriteData(0x11);
         h.WriteData(0x22);
       },
       "while InBusy"},
      {"FPDAT read before OutReady",
       [](C2Host& h, C8051fC2&) {
         h.EnableProgramming();
         h.ReadData();
       },
       "OutReady is clear"},
      {"unlock sequence out of order",
       [](C2Host& h, C8051fC2&) {
         h.Reset();
         h.WriteAddress(kC2FpctlAddress);
         h.WriteData(0x01);
       },
       "outside the sequence"},
      {"supply above the part's range",
       [](C2Host& h, C8051fC2&) { h.bench.Supply(kC2VddPin, 5000); },
       "above the part's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C8051fC2 chip(*FindC8051fPart("C8051F340"));
    C2Host host(chip);
    host.PowerUp();
    c.run(host, chip);
    ASSERT_FALSE(host.bench.violations.empty());
    EXPECT_NE(host.bench.violations[0].find(c.expected), std::string::npos) << host.bench.violations[0];
  }
}

TEST(C8051fC2, PowerLostLeavesProgrammingAndAResetIsNeededAgain) {
  C8051fC2 chip(*FindC8051fPart("C8051F320"));
  C2Host host(chip);
  host.PowerUp();
  host.EnableProgramming();
  EXPECT_TRUE(chip.Programming());
  // Losing VDD drops the programming state, and restoring it does not bring that back: the unlock
  // sequence must start again from a reset, which the writes below omit.
  host.bench.Supply(kC2VddPin, 0);
  EXPECT_FALSE(chip.Programming());
  host.bench.Supply(kC2VddPin, 3300);
  host.WriteAddress(kC2FpctlAddress);
  host.WriteData(0x02);
  ASSERT_FALSE(host.bench.violations.empty());
  EXPECT_NE(host.bench.violations[0].find("without a reset"), std::string::npos);
}

}  // namespace
