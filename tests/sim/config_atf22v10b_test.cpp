// A 22V10-type part on the wire under "atf22v10b": rows written over the
// control lines, read back through the byte engine (the reversed address byte,
// six samples per reply byte), the architecture register with its pair order,
// security and the single erase strobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/atf22v10.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

std::vector<int> Pattern(int count, int seed) {
  std::vector<int> bits;
  for (int i = 0; i < count; ++i) bits.push_back((i * 5 + seed) % 3 != 0);
  return bits;
}

void Data(int bit) { bit ? ClearControlLine(1) : SetControlLine(1); }
void Clock() {
  ClearControlLine(2);
  SetControlLine(2);
}

void PowerUp() {
  SetVccPin(32);
  for (int n : {5, 7, 8, 9}) SetControlLine(n);
  ClearControlLine(4);
  for (int n : {1, 2, 3, 6}) SetControlLine(n);
  SetVppPin(10);
}

void Program() {
  SetControlLine(1);
  ClearControlLine(3);
  SetControlLine(4);
  for (int i = 0; i < 4; ++i) PutCmd1(0x1B);
  ClearControlLine(4);
  SetControlLine(3);
  FlushCommands();
}

void WriteRow(int a, const std::vector<int>& bits) {
  ClearControlLine(4);
  SetControlLine(3);
  SetControlLine(1);
  SetControlLine(2);
  for (int bit : bits) {
    Data(bit);
    Clock();
  }
  for (int b = 0; b < 6; ++b) {
    Data((a >> b) & 1);
    Clock();
  }
  Program();
}

uint8_t Reversed(int a) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = uint8_t(r | ((a >> b) & 1) << (7 - b));
  return r;
}

std::vector<int> ReadRow(int a) {
  PutCmd2(0x4A, 6);
  PutCmd2(0x4B, 6);
  SetControlLine(1);
  SetControlLine(2);
  PutCmd2(0x38, Reversed(a));
  SetControlLine(4);
  ClearControlLine(4);
  for (int g = 0; g < 22; ++g) PutCmd1(0x39);
  ReadReply64(ReplyBuffer);
  std::vector<int> bits;
  for (int i = 0; i < kAtf22v10RowBits; ++i) bits.push_back((ReplyBuffer[i / 6] >> (5 - i % 6)) & 1);
  return bits;
}

// Fuses 5808.. in, the register's order (5809, 5808, 5811, ...) on the wire.
void WriteConfig(const std::vector<int>& fuses) {
  ClearControlLine(6);
  ClearControlLine(4);
  SetControlLine(3);
  SetControlLine(1);
  SetControlLine(2);
  for (int i = 0; i < 10; ++i) {
    for (int f : {2 * i + 1, 2 * i}) {
      Data(fuses[size_t(f)]);
      Clock();
    }
  }
  Program();
  SetControlLine(6);
  FlushCommands();
}

std::vector<int> ReadConfig() {
  ClearControlLine(6);
  PutCmd1(0x1B);
  SetControlLine(4);
  ClearControlLine(4);
  for (int g = 0; g < 4; ++g) PutCmd1(0x39);
  SetControlLine(6);
  ReadReply64(ReplyBuffer);
  std::vector<int> c;
  for (int i = 0; i < 24; ++i) c.push_back((ReplyBuffer[i / 6] >> (5 - i % 6)) & 1);
  for (int i = 0; i < 10; ++i) std::swap(c[size_t(2 * i)], c[size_t(2 * i + 1)]);
  c.resize(kAtf22v10ConfigBits);
  return c;
}

void Erase() {
  PowerUp();
  PutCmd2(0x4A, 6);
  PutCmd2(0x4B, 8);
  for (int n : {3, 6, 5, 7, 8, 9}) ClearControlLine(n);
  SetControlLine(4);
  PutCmd1(0x1C);
  ClearControlLine(4);
  SetControlLine(3);
  PutCmd1(0x1A);
  SetVppPin(0);
  SetVccPin(0);
  FlushCommands();
}

void PowerDown() {
  SetVppPin(0);
  SetVccPin(0);
  FlushCommands();
}

struct Socket {
  explicit Socket(const char* chipName) : scope(3000, "6.00") {
    scope.Assume(3000, "6.00");
    scope.sim.SetConfiguration(MakeSimConfiguration("atf22v10b"));
    chip = std::dynamic_pointer_cast<Atf22v10>(std::shared_ptr<SimChip>(MakeSimChipByName(chipName)));
    scope.sim.InsertChip(chip, SimChipPlace(*chip, 3000).row);
    PutCmd2(0x4A, 8);
    PutCmd2(0x4B, 8);
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(13000);
    FlushCommands();
  }
  SimLinkScope scope;
  std::shared_ptr<Atf22v10> chip;
};

// Lines 5 to 9 reach the row-address pins so that rows go with RA 0, the
// register with RA 16 and the erase with RA 61, as the part's edit mode has them.
TEST(Atf22v10bConfigurationTest, RowsAndTheArchitectureRoundTripThroughTheByteEngine) {
  {
    Socket s("ATF22V10B");
    ASSERT_TRUE(s.chip);
    EXPECT_EQ(SimChipPlace(*s.chip, 3000).row, 9);
    PowerUp();
    FlushCommands();
    ASSERT_TRUE(s.chip->InEditMode());
    for (int row : {0, 1, 43, kAtf22v10SignatureRow}) {
      WriteRow(row, Pattern(kAtf22v10RowBits, row));
      EXPECT_EQ(ReadRow(row), Pattern(kAtf22v10RowBits, row)) << row;
    }
    EXPECT_EQ(s.chip->fuses.Cell(44 * 5 + 1), Pattern(kAtf22v10RowBits, 1)[5]);
    // A map whose only configuration '0' is fuse 5808 lands on 5808.
    std::vector<int> config(kAtf22v10ConfigBits, 1);
    config[0] = 0;
    WriteConfig(config);
    EXPECT_EQ(s.chip->fuses.Cell(5808), 0);
    EXPECT_EQ(s.chip->fuses.Cell(5809), 1);
    EXPECT_EQ(ReadConfig(), config);

    WriteRow(kAtf22v10SecurityRow, {1});
    EXPECT_TRUE(s.chip->fuses.Secured());
    EXPECT_EQ(ReadRow(1), std::vector<int>(kAtf22v10RowBits, 1));
    const std::vector<int> written = Pattern(kAtf22v10RowBits, kAtf22v10SignatureRow);
    const std::vector<int> signature = ReadRow(kAtf22v10SignatureRow);
    EXPECT_EQ(std::vector<int>(signature.begin() + 68, signature.end()),
              std::vector<int>(written.begin() + 68, written.end()));
    PowerDown();
    Erase();
    EXPECT_EQ(s.chip->LastProgramAddress(), kAtf22v10EraseAddress);
    EXPECT_FALSE(s.chip->fuses.Secured());
    EXPECT_EQ(s.chip->fuses.Fuses(), std::string(size_t(kAtf22v10Cells), '1'));
    EXPECT_TRUE(s.scope.sim.PinsCarryingSupply().empty());
    EXPECT_TRUE(s.scope.sim.errors.empty()) << s.scope.sim.errors.front();
  }
}

// The address byte goes out in its top six bits: address 1 as 0x80, 43 as 0xD4.
TEST(Atf22v10bConfigurationTest, TheEngineShiftsTheReversedAddress) {
  Socket s("ATF22V10B");
  PowerUp();
  WriteRow(43, std::vector<int>(kAtf22v10RowBits, 0));
  s.scope.sim.trace.clear();
  EXPECT_EQ(ReadRow(1), std::vector<int>(kAtf22v10RowBits, 1));
  EXPECT_EQ(ReadRow(43), std::vector<int>(kAtf22v10RowBits, 0));
  const auto& trace = s.scope.sim.trace;
  EXPECT_NE(std::find(trace.begin(), trace.end(), "shift out 0x80"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "shift out 0xD4"), trace.end());
  PowerDown();
  EXPECT_TRUE(s.scope.sim.errors.empty()) << s.scope.sim.errors.front();

  // A frame wider than a byte is the simulator's error.
  PutCmd2(0x4B, 9);
  PutCmd1(0x39);
  FlushCommands();
  ASSERT_EQ(s.scope.sim.errors.size(), 1u);
  EXPECT_NE(s.scope.sim.errors.front().find("0x39"), std::string::npos);
}

// Firmware 5 and later: the pin map of this wiring loads the configuration.
TEST(Atf22v10bConfigurationTest, ThePinMapLoadsTheWiring) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  LoadPinMap("f=2,bx=0,19,18,11,21,12,16,14,15,17,i0=22,gnd=20,13,");
  EXPECT_EQ(scope.sim.ConfigurationName(), "atf22v10b");
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

}  // namespace
