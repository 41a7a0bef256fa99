// The PIC18 chip model driven through the PIC18 engine, as a module would:
// core instructions, table reads and writes, holds, erase, configuration and
// data EEPROM.
#include "sim/chips/pic18.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/config_pic18.h"
#include "support/sim_link.h"

namespace {

void Frame(uint8_t command, uint16_t operand) {
  SetControlLine(1);
  WritePort(0, command);
  WritePort(1, uint8_t(operand));
  WritePort(3, uint8_t(operand >> 8));
  ClearControlLine(1);
  SetControlLine(1);
}
// Command 0 has the chip execute the operand as an instruction, which is how the tests reach its
// registers.
void Core(uint16_t instruction) { Frame(0, instruction); }
// Loads the table pointer through W, upper byte first: each MOVLW is followed by a MOVWF to
// TBLPTRU, TBLPTRH or TBLPTRL. For 0x3C0005 W takes 0x3C, 0x00 and 0x05 in turn, so whatever W
// held before is lost.
void Pointer(uint32_t a) {
  for (int shift : {16, 8, 0}) {
    Core(uint16_t(0x0E00 | ((a >> shift) & 0xFF)));
    Core(uint16_t(shift == 16 ? 0x6EF8 : shift == 8 ? 0x6EF7 : 0x6EF6));
  }
}
// The programming hold: the fourth clock of a NOP frame held `ms` milliseconds.
void Hold(int ms) {
  ClearControlLine(4);
  SetControlLine(1);
  WritePort(0, 0);
  WritePort(1, 0);
  WritePort(3, 0);
  ClearControlLine(1);
  for (int k = 0; k < ms; ++k) PutCmd1(0x1A);
  SetControlLine(4);
  SetControlLine(1);
}
// A read frame has no operand, so ports 1 and 3 are left alone. Each one adds a byte to the
// pending reply, which the caller collects afterwards with ReadReply64.
void ReadFrame(uint8_t command) {
  SetControlLine(1);
  WritePort(0, command);
  ClearControlLine(1);
  PutCmd1(0x03);
  SetControlLine(1);
}
// Command 9 reads and then steps the table pointer, so one Pointer call serves n consecutive
// bytes. Only one reply is fetched, so n must not exceed 64; longer ranges take several calls.
std::vector<uint8_t> Read(uint32_t a, int n) {
  Pointer(a);
  for (int k = 0; k < n; ++k) ReadFrame(9);
  ReadReply64(ReplyBuffer);
  return std::vector<uint8_t>(ReplyBuffer, ReplyBuffer + n);
}

// Where a chip sits: the configuration, VPP, VCC and ground pins as the PIC18
// modules route them.
struct Place {
  const char* configuration;
  int vpp, vcc, gnd;
};
constexpr Place kDip40{"pic18dip40", 1, 32, 31};
constexpr Place kDip28{"pic18dip28", 7, 26, 25};
constexpr Place kDip2331{"pic18f2331dip28", 7, 26, 25};
constexpr Place kDip18{"pic18dip18", 15, 25, 16};
constexpr Place kCable{"pic18isp", 22, 21, 0};
constexpr Place kPlcc44{"pic18plcc44", 22, 11, 10};
// Same pins as kPlcc44; only the configuration, and the adapter Put chooses, tell the two apart.
constexpr Place kQfp44{"pic18qfp44", 22, 11, 10};

class Pic18ChipTest : public testing::Test {
 protected:
  Pic18ChipTest() : scope(3000, "4.00") { scope.Assume(3000, "4.00"); }
  // Into its DIP position of the socket.
  std::shared_ptr<Pic18> Insert(const char* name) {
    const Pic18Part* part = FindPic18Part(name);
    EXPECT_NE(part, nullptr);
    chip = std::make_shared<Pic18>(*part);
    // The pin count alone picks the place, and any count other than 40 or 28 is taken as 18 pins.
    // Parts that need another configuration go through Put.
    place = part->pinCount == 40 ? kDip40 : part->pinCount == 28 ? kDip28 : kDip18;
    scope.sim.SetConfiguration(MakePic18Configuration(place.configuration));
    scope.sim.InsertChip(chip, SimChipPlace(*chip, 3000).row);
    return chip;
  }
  // Anywhere: the socket position `at`, the cable or an adapter.
  void Put(const char* name, const Place& at) {
    chip = std::make_shared<Pic18>(*FindPic18Part(name));
    place = at;
    scope.sim.SetConfiguration(MakePic18Configuration(at.configuration));
    // Places are compared by address, not by content, so callers must pass the named constants
    // themselves. A copy of kCable would fall through to the socket branch.
    if (&at == &kCable) {
      scope.sim.InsertChip(Pic18OnIspCable(chip), 1);
    } else if (&at == &kPlcc44 || &at == &kQfp44) {
      scope.sim.InsertChip(Pic18InAdapter44(chip, &at == &kQfp44), 1);
    } else {
      scope.sim.InsertChip(chip, SimChipPlace(*chip, 3000).row);
    }
  }
  // Sets levels, ground and idle lines but leaves VCC and VPP unconnected, so that a test can
  // apply those two in an order of its own.
  void Supplies() {
    SetVccLevel(5000);
    // Parts whose minimum VIHH lies above 12500 mV get 13000 mV, the others 12500 mV.
    SetVppLevel(chip->part().vihhMinMv > 12500 ? 13000 : 12500);
    SetGndPin(place.gnd);
    SetControlLine(1);
    SetControlLine(4);
    Core(0x0000);  // PGC and PGD low before the supplies
  }
  // VDD comes up first, then VPP, with a wait after each; the second wait keeps the lines quiet
  // once MCLR is high. The flush carries out what is queued before the chip's state is checked.
  void Enter() {
    Supplies();
    SetVccPin(place.vcc);
    PutCmd1(0x1B);
    SetVppPin(place.vpp);
    PutCmd1(0x1B);
    FlushCommands();
    ASSERT_TRUE(chip->InProgramMode());
  }
  // VPP goes before VDD, the reverse of entry. The flush lets the chip see the power go before a
  // test looks at its cells or errors.
  void Leave() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  // The high byte of the code goes to 0x3C0005 and the low byte to 0x3C0004. Multiplying by 0x101
  // repeats a byte in both operand halves, so 0x3F8F is sent as 0x3F3F and then 0x8F8F, and the
  // odd and the even address both find their value. The NOPs and the wait give the erase its time;
  // supplies dropped before that abort it.
  void Erase16(uint16_t code) {
    Pointer(0x3C0005);
    Frame(12, uint16_t((code >> 8) * 0x101));
    Pointer(0x3C0004);
    Frame(12, uint16_t((code & 0xFF) * 0x101));
    Core(0);
    Core(0);
    PutCmd1(0x1C);
  }
  // Writes `bytes` from `a` in rows of the part's buffer.
  void WriteCode(uint32_t a, const std::vector<uint8_t>& bytes) {
    const uint32_t row = chip->part().writeBuffer;
    // Sets EEPGD and clears CFGS, which selects program memory even if the caller had just been in
    // configuration space.
    Core(0x8EA6);
    Core(0x9CA6);
    // The inner loop takes a full row each time, so the size of `bytes` must be a multiple of the
    // write buffer.
    for (uint32_t at = 0; at < bytes.size(); at += row) {
      Pointer(a + at);
      for (uint32_t i = 0; i < row; i += 2) {
        // Command 13 loads a word and steps the pointer; command 15 loads the last word and starts
        // programming. With an 8-byte row, offsets 0, 2 and 4 use 13 and offset 6 uses 15, which
        // leaves the pointer inside the row during the hold.
        Frame(i + 2 < row ? 13 : 15, uint16_t(bytes[at + i] | bytes[at + i + 1] << 8));
      }
      Hold(2);
    }
  }
  // One word at a time as an OTP part takes it: a table write with
  // post-increment, a programming pulse, a table write of 0xFFFF.
  void WriteOtp(uint32_t a, const std::vector<uint8_t>& bytes, int pulseMs = 1) {
    Pointer(a);
    for (size_t i = 0; i < bytes.size(); i += 2) {
      // The byte at the even address is the low half, so 0x12, 0x34 goes out as 0x3412. The number
      // of bytes must be even.
      Frame(13, uint16_t(bytes[i] | bytes[i + 1] << 8));
      Hold(pulseMs);
      Frame(13, 0xFFFF);
    }
  }
  // The one simulator error so far says `what`; it is then forgotten.
  void ExpectOneError(const char* what) {
    // Clearing the list at the end lets a test provoke several errors in turn and check each by
    // itself.
    ASSERT_EQ(scope.sim.errors.size(), 1u);
    EXPECT_NE(scope.sim.errors[0].find(what), std::string::npos) << scope.sim.errors[0];
    scope.sim.errors.clear();
  }
  SimLinkScope scope;
  std::shared_ptr<Pic18> chip;
  Place place = kDip40;
};

TEST_F(Pic18ChipTest, FlashRoundTripThroughTheWriteBuffer) {
  for (const char* name : {"PIC18F4520", "PIC18F4620"}) {
    SCOPED_TRACE(name);
    Insert(name);
    std::fill(chip->program.begin(), chip->program.begin() + 256, uint8_t(0x00));
    // Address, mask and value: bit 0 of byte 0x40 is stuck at 0. The pattern there is 64 * 7 + 1 =
    // 449, or 0xC1, so 0xC0 must come back.
    chip->faults.stuck.push_back({0x40, 0x01, 0x00});
    Enter();
    Erase16(0x3F8F);
    FlushCommands();
    EXPECT_EQ(chip->program[0], 0xFF) << "chip erase";
    std::vector<uint8_t> bytes(128);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
    WriteCode(0, bytes);
    std::vector<uint8_t> back = Read(0, 64);
    std::vector<uint8_t> more = Read(64, 64);
    back.insert(back.end(), more.begin(), more.end());
    std::vector<uint8_t> expected = bytes;
    expected[0x40] &= 0xFE;
    EXPECT_EQ(back, expected);
    EXPECT_EQ(Read(0x3FFFFE, 2), (std::vector<uint8_t>{uint8_t(chip->part().deviceId), uint8_t(chip->part().deviceId >> 8)}));
    Leave();
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
  }
}

TEST_F(Pic18ChipTest, EveryPlacementTakesARowAndReadsItBack) {
  struct Case {
    const char* part;
    // A reference, because Put recognises the cable and the adapters by the address of the
    // constant.
    const Place& at;
  };
  const Case cases[] = {
      {"PIC18F4520", kDip40}, {"PIC18F2520", kDip28}, {"PIC18F2331", kDip2331}, {"PIC18F1330", kDip18},
      {"PIC18F4550", kCable}, {"PIC18F452", kPlcc44}, {"PIC18F4620", kQfp44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.at.configuration);
    Put(c.part, c.at);
    Enter();
    const uint32_t row = chip->part().writeBuffer;
    std::vector<uint8_t> bytes(row);
    for (uint32_t i = 0; i < row; ++i) bytes[i] = uint8_t(0x5A ^ i);
    // EEPGD and CFGS both set open the configuration space for the write to 0x3C0006. WriteCode
    // clears CFGS again, so this has to come first.
    Core(0x8EA6);
    Core(0x8CA6);
    Pointer(0x3C0006);
    Frame(12, 0);  // single-panel writes where the part has panels
    WriteCode(0x100, bytes);
    EXPECT_EQ(Read(0x100, int(row)), bytes);
    EXPECT_EQ(Read(0x3FFFFE, 2), (std::vector<uint8_t>{uint8_t(chip->part().deviceId), uint8_t(chip->part().deviceId >> 8)}));
    Leave();
    EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
    // A failed EXPECT does not stop the loop, so the list is emptied to keep one part's errors out
    // of the next case.
    scope.sim.errors.clear();
  }
}

TEST_F(Pic18ChipTest, TheChipNamedForTheCableSitsOnIt) {
  std::shared_ptr<SimChip> board = MakeSimChipByName("pic18f452-isp");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->Name(), "PIC18F452");
  // The board answers with the chip's own name but with the cable's supply pin.
  EXPECT_EQ(board->SupplyWindow().pin, kCable.vcc);
}

TEST_F(Pic18ChipTest, AShortHoldProgramsNothingAndIsReported) {
  Insert("PIC18F4520");
  Enter();
  Pointer(0);
  // Command 15 asks for programming, but the NOP that follows is an ordinary frame without the
  // held clock.
  Frame(15, 0x1234);
  Core(0);  // no hold
  EXPECT_EQ(Read(0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  Leave();
  ExpectOneError("shorter than");
}

TEST_F(Pic18ChipTest, BlockEraseTakesItsBlockOnly) {
  Insert("PIC18F4520");
  std::fill(chip->program.begin(), chip->program.end(), uint8_t(0));
  Enter();
  Erase16(0x0280);  // block 1
  Leave();
  // The four checks sit on both sides of each edge of block 1, which runs from 0x2000 to 0x3FFF.
  EXPECT_EQ(chip->program[0x1FFF], 0x00);
  EXPECT_EQ(chip->program[0x2000], 0xFF);
  EXPECT_EQ(chip->program[0x3FFF], 0xFF);
  EXPECT_EQ(chip->program[0x4000], 0x00);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(Pic18ChipTest, ConfigurationBytesTakeTheHalfOfTheirAddress) {
  Insert("PIC18F452");
  Enter();
  Core(0x8EA6);
  Core(0x8CA6);
  Core(0xEF00);
  Core(0xF800);
  Pointer(0x300002);
  Frame(15, 0xFF0A);  // even: low byte
  Hold(2);
  // Command 15 does not move the pointer, so INCF TBLPTRL steps it from 0x300002 to 0x300003.
  Core(0x2AF6);
  Frame(15, 0x05FF);  // odd: high byte
  Hold(2);
  EXPECT_EQ(Read(0x300002, 2), (std::vector<uint8_t>{0x0A, 0x05}));
  Leave();
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(Pic18ChipTest, DataEepromWritesWhereThePartAsksForTheUnlockSequence) {
  Insert("PIC18F452");
  Enter();
  // EEPGD and CFGS both clear select the data EEPROM.
  Core(0x9EA6);
  Core(0x9CA6);
  auto write = [](uint8_t address, uint8_t value, bool unlock) {
    // Loads EEADR with the address, EEADRH with 0 and EEDATA with the value, each through W, then
    // sets WREN.
    for (uint16_t op : {uint16_t(0x0E00 | address), uint16_t(0x6EA9), uint16_t(0x0E00), uint16_t(0x6EAA),
                        uint16_t(0x0E00 | value), uint16_t(0x6EA8), uint16_t(0x84A6)}) {
      Core(op);
    }
    if (unlock) {
      // Writes 0x55 and then 0xAA to EECON2, directly before WR is set.
      for (uint16_t op : {0x0E55, 0x6EA7, 0x0EAA, 0x6EA7}) Core(uint16_t(op));
    }
    Core(0x82A6);
    for (int k = 0; k < 5; ++k) PutCmd1(0x1A);
  };
  write(0x10, 0x5A, true);
  write(0x11, 0x77, false);
  // Sets EEADR and RD, then copies EEDATA through W to TABLAT, which command 2 shifts out.
  Core(0x0E10);
  Core(0x6EA9);
  Core(0x80A6);
  Core(0x50A8);
  Core(0x6EF5);
  ReadFrame(2);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], 0x5A);
  Leave();
  EXPECT_EQ(chip->data[0x10], 0x5A);
  EXPECT_EQ(chip->data[0x11], 0xFF);
  ExpectOneError("0x55, 0xAA");
}

TEST_F(Pic18ChipTest, OtpWordsTakeOnePulseEachAndOnlyLoseBits) {
  Insert("PIC18C452");
  // Bit 7 of byte 3 is stuck at 1, so the 0x78 written there reads 0xF8.
  chip->faults.stuck.push_back({0x03, 0x80, 0x80});
  Enter();
  WriteOtp(0, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  EXPECT_EQ(Read(0, 8), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78 | 0x80, 0x9A, 0xBC, 0xFF, 0xFF}));
  WriteOtp(0, {0xFF, 0xFF, 0xF0, 0x0F});  // a second write cannot set a bit back
  // Old and new bits are ANDed: 0x56 with 0xF0 gives 0x50, and 0x78 with 0x0F gives 0x08, to which
  // the stuck bit adds 0x80.
  EXPECT_EQ(Read(0, 4), (std::vector<uint8_t>{0x12, 0x34, 0x50, 0x08 | 0x80}));
  std::vector<uint8_t> config(16, 0xFF);
  config[0] = 0xF7, config[1] = 0x21, config[14] = 0x00;  // 0x30000E has no cell
  WriteOtp(0x300000, config);
  EXPECT_EQ(Read(0x300000, 3), (std::vector<uint8_t>{0xF7, 0x21, 0xFF}));
  Pointer(0x3C0004);
  Frame(12, 0x8080);
  EXPECT_EQ(chip->program[0], 0x12);
  Leave();
  ExpectOneError("one-time programmable");
}

TEST_F(Pic18ChipTest, OtpPulsesAddUpToTheProgrammingTime) {
  Insert("PIC18C242");
  Enter();
  Pointer(0);
  // Command 12 leaves the pointer where it is, so each repeat in the loop lands on word 0 again.
  Frame(12, 0x0000);  // latched, then pulsed three times without a long enough hold
  for (int k = 0; k < 3; ++k) {
    ClearControlLine(4);
    SetControlLine(1);
    WritePort(0, 0);
    ClearControlLine(1);
    PutCmd1(0x19);  // 0.1 ms: only the third pulse completes the word with the previous two
    SetControlLine(4);
    SetControlLine(1);
    if (k == 0) { EXPECT_EQ(chip->program[0], 0xFF); }
    Frame(12, 0x0000);
  }
  Leave();
  EXPECT_EQ(chip->program[0], 0x00);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(Pic18ChipTest, CodeProtectedBlocksAndDataReadZeroUntilErased) {
  Insert("PIC18F4520");
  std::fill(chip->program.begin(), chip->program.end(), uint8_t(0x3C));
  std::fill(chip->data.begin(), chip->data.end(), uint8_t(0x3C));
  // Bit 0 clear protects block 0, while the other three blocks stay open.
  chip->config[8] = 0x0E;  // CP0
  // Bit 7 clear protects the data EEPROM; bit 6 set leaves the boot block open.
  chip->config[9] = 0x40;  // CPD, not CPB
  Enter();
  // The four bytes straddle 0x800, where the boot block ends and block 0 begins.
  EXPECT_EQ(Read(0x7FE, 4), (std::vector<uint8_t>{0x3C, 0x3C, 0x00, 0x00})) << "boot block open, block 0 protected";
  EXPECT_EQ(Read(0x2000, 1), (std::vector<uint8_t>{0x3C})) << "block 1 open";
  Core(0x9EA6);
  Core(0x9CA6);
  Core(0x80A6);  // RD
  Core(0x50A8);
  Core(0x6EF5);
  ReadFrame(2);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], 0x00);
  Erase16(0x3F8F);
  EXPECT_EQ(Read(0x800, 1), (std::vector<uint8_t>{0xFF}));
  Leave();
  // The chip erase also sets the protection bit back, from 0x0E to 0x0F.
  EXPECT_EQ(chip->config[8], 0x0F);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(Pic18ChipTest, EntryNeedsVddFirstAndQuietLinesAfterVpp) {
  Insert("PIC18F4520");
  // Enter would apply VDD first, so the sequence is spelled out here with VPP ahead of it.
  Supplies();
  SetVppPin(place.vpp);
  SetVccPin(place.vcc);
  PutCmd1(0x1B);
  Leave();
  ExpectOneError("before VDD");

  SetVccPin(place.vcc);
  PutCmd1(0x1B);
  // Queued rather than sent, so the frame after it follows with no quiet time in between.
  QueueVppPin(place.vpp);
  Core(0);  // in the same transfer
  Leave();
  ExpectOneError("after MCLR reached VIHH");

  Put("PIC18C452", kDip40);  // the OTP parts need the higher VIHH
  Supplies();
  // Replaces the level Supplies has just chosen, so it must come after that call.
  SetVppLevel(12000);
  SetVccPin(place.vcc);
  PutCmd1(0x1B);
  SetVppPin(place.vpp);
  FlushCommands();
  EXPECT_FALSE(chip->InProgramMode());
  Leave();
  ExpectOneError("below VIHH");
}

TEST_F(Pic18ChipTest, PowerLostInsideABulkEraseLeavesTheCells) {
  Insert("PIC18F4520");
  std::fill(chip->program.begin(), chip->program.end(), uint8_t(0));
  Enter();
  Pointer(0x3C0005);
  Frame(12, 0x3F3F);
  Pointer(0x3C0004);
  Frame(12, 0x8F8F);
  // Power goes without the NOPs and the wait that Erase16 sends, so the erase is still pending.
  Leave();
  EXPECT_EQ(chip->program[0x1000], 0x00);
  ExpectOneError("inside a programming or erase cycle");
}

TEST_F(Pic18ChipTest, ANeverReadyChipChangesNothing) {
  Insert("PIC18F452");
  chip->faults.neverReady = true;
  std::fill(chip->program.begin(), chip->program.end(), uint8_t(0));
  Enter();
  Pointer(0x3C0004);
  Frame(12, 0x8080);
  Core(0);
  Core(0);
  PutCmd1(0x1C);
  Core(0x8EA6);
  Core(0x8CA6);
  Pointer(0x3C0006);
  Frame(12, 0);
  WriteCode(0x10, {1, 2, 3, 4, 5, 6, 7, 8});
  Core(0x9EA6);
  Core(0x9CA6);
  // Sets WREN, unlocks and sets WR, then copies EECON1 through W to TABLAT. WR is bit 1, hence the
  // mask 0x02 below.
  for (uint16_t op : {0x84A6, 0x0E55, 0x6EA7, 0x0EAA, 0x6EA7, 0x82A6, 0x50A6, 0x6EF5}) Core(uint16_t(op));
  ReadFrame(2);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0] & 0x02, 0x02) << "WR stays set";
  Leave();
  EXPECT_EQ(chip->program[0], 0x00);
  EXPECT_EQ(chip->program[0x10], 0x00);
  EXPECT_EQ(chip->data[0], 0xFF);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

TEST_F(Pic18ChipTest, TheMotorControlPartsKeepTheirOwnConfigurationBits) {
  Insert("PIC18F2431");
  Enter();
  Core(0x8EA6);
  Core(0x8CA6);
  Pointer(0x300004);
  Frame(15, 0xFFFF);  // CONFIG3L: PWM pins and polarities
  Hold(2);
  Core(0x2AF6);
  Frame(15, 0xFFFF);  // CONFIG3H
  Hold(2);
  // The read starts one byte below the two written. All ones were sent to both, so the zeros in
  // 0x3C and 0x80 are bits this part does not keep.
  EXPECT_EQ(Read(0x300003, 3), (std::vector<uint8_t>{0x3F, 0x3C, 0x80})) << "the 28-pin part keeps MCLRE alone in CONFIG3H";
  Leave();
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

}  // namespace
