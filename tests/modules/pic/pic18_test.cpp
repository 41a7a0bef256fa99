// P18F4XXX, P18FXX2 and P18CXXX against the simulated programmer and the PIC18
// chip model: the frame bytes (table pointer, fillers, holds), round trips of
// each module in the socket and in circuit on old and new firmware (erase,
// blank check, write, verify, read, planted faults, ID locations,
// configuration, data EEPROM, identification), the identification check,
// one-time programming, refused lines, weak supply and every line we ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/pic18_frame.h"
#include "modules/pic/pic18_session.h"
#include "modules/pic/pic_frame.h"
#include "shell/buffer_files.h"
#include "shell/operations.h"
#include "support/hex_image.h"
#include "support/supply_invariant.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

Bytes Queued() { return Bytes(CommandBuffer, CommandBuffer + CommandLength); }

// The writes from the first that equals `first`.
Writes From(const Writes& writes, const Bytes& first) {
  auto at = std::find(writes.begin(), writes.end(), first);
  return Writes(at, writes.end());
}

// Control line n up, down (register 0x12).
Bytes Up(uint8_t n) { return {0x0A, 0x12, n}; }
Bytes Down(uint8_t n) { return {0x0A, 0x12, uint8_t(0x80 | n)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Frame18 {
  Pic18Row row{};
  Pic18State s;
  explicit Frame18(const Pic18Protocol& protocol, int32_t dly) {
    row.dly = dly;
    s.row = &row;
    s.protocol = protocol;
  }
};

// The table pointer: MOVLW and MOVWF for TBLPTRU, H, L, high byte of each
// instruction on port 3, low byte on port 1.
TEST(Pic18Frame, SetTablePointerSendsSixCoreInstructions) {
  Pic18Session session(3000, "6.00");
  Frame18 f(kP18F4xxxProtocol, 1);
  ResetCommandQueue();
  Pic18SetTablePointer(f.s, 0x300000);
  const Bytes q = Queued();
  EXPECT_EQ(Bytes(q.begin(), q.begin() + 3), Down(3));
  std::vector<std::pair<uint8_t, uint8_t>> operands;
  for (size_t i = 0; i + 1 < q.size(); ++i) {
    if (q[i] == 0x11) operands.push_back({q[i + 3], q[i + 1]});  // 11 lo 13 hi
  }
  EXPECT_EQ(operands, (std::vector<std::pair<uint8_t, uint8_t>>{
                          {0x0E, 0x30}, {0x6E, 0xF8}, {0x0E, 0x00}, {0x6E, 0xF7}, {0x0E, 0x00}, {0x6E, 0xF6}}));
  // One core instruction: line 1 up, the command and operand on ports 0, 1, 3, line 1 down and up.
  EXPECT_EQ(Bytes(q.begin() + 3, q.begin() + 3 + 15),
            Cat({Up(1), {0x10, 0x00, 0x11, 0x30, 0x13, 0x0E}, Down(1), Up(1)}));
}

// Below firmware 5 each frame's strobe is followed by the module's filler;
// the hold spends dly= waits of the module's kind; from firmware 5 on 0x44
// carries dly= and the programmer times the hold.
TEST(Pic18Frame, FillersAndHoldsByModuleAndFirmware) {
  const struct {
    const char* firmware;
    Pic18Protocol protocol;
    Bytes filler;
    uint8_t wait;
  } cases[] = {
      {"4.00", kP18F4xxxProtocol, {0x1D}, 0x1A},
      {"4.00", kP18Fxx2Protocol, {0x00, 0x00}, 0x19},
      {"4.00", kP18CxxxProtocol, {0x00}, 0x1A},
      {"5.00", kP18F4xxxProtocol, {}, 0},
      {"6.00", kP18Fxx2Protocol, {}, 0},
      {"6.00", kP18CxxxProtocol, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + " filler " + std::to_string(c.filler.size()));
    Pic18Session session(3000, c.firmware);
    Frame18 f(c.protocol, 3);
    ResetCommandQueue();
    Pic18SendFrame(f.s, kPic18TableWriteStart, 0x1234);
    EXPECT_EQ(Queued(), Cat({Up(1), {0x10, 0x0F, 0x11, 0x34, 0x13, 0x12}, Down(1), c.filler, Up(1)}));
    ResetCommandQueue();
    Pic18ReadFrame(f.s, kPic18TableReadInc);
    EXPECT_EQ(Queued(), Cat({Up(1), {0x10, 0x09}, Down(1), c.filler, {0x03}, Up(1)}));
    ResetCommandQueue();
    Pic18ProgramHold(f.s);
    const Bytes nop = Cat({Up(1), {0x10, 0x00, 0x11, 0x00, 0x13, 0x00}, Down(1)});
    if (c.wait != 0) {
      EXPECT_EQ(Queued(), Cat({Down(4), nop, Bytes(3, c.wait), Up(4), c.filler, Up(1)}));
    } else {
      EXPECT_EQ(Queued(), Cat({{0x44, 0x03}, Down(4), nop, Up(4), Up(1)}));
    }
  }
  // dly= 0 would give no hold at all: the key table refuses it.
  EXPECT_EQ(kPic18DelayKey.min, 1);
}

// The image every round trip writes: every bit pattern, some bytes blank.
Bytes CodeImage(size_t size, uint32_t seed) { return TestPattern(size, seed); }

// Configuration bytes that leave code protection off (CONFIG5L..7H all 1).
std::vector<uint8_t> ConfigImage(const Pic18Part& part) {
  std::vector<uint8_t> bytes(kPic18ConfigBytes);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = k >= 8 ? 0xFF : uint8_t(0xA5 ^ (k * 0x11));
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] &= part.configMask[k] | (k >= 8 ? 0xFF : 0x00);
  return bytes;
}

struct FlashTrip {
  const char* part;
  const char* key;
  int32_t model;
  const char* firmware;
  const char* configuration;
  int32_t group;  // cfg= of the line
};

class Pic18FlashRoundTrip : public testing::TestWithParam<FlashTrip> {};

TEST_P(Pic18FlashRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const FlashTrip& c = GetParam();
  Pic18Session session(c.model, c.firmware);
  auto chip = session.Insert18(c.part);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.part));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  EXPECT_EQ(DeviceParam("cfg="), c.group);
  session.sim.recording = false;
  const Pic18Part& part = chip->part();
  const uint32_t size = part.programBytes;
  const bool fxx2 = std::string(c.key) == "P18FXX2";
  const uint32_t dataArea = fxx2 ? 0xF00000 : size;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(size - 1));
  ASSERT_EQ(ChipInfo[dataSize], int32_t(part.dataBytes));
  ASSERT_EQ(ChipInfo[dataStart], int32_t(dataArea));

  // Erase choice 0: the whole chip, data EEPROM with it.
  std::fill(chip->program.begin(), chip->program.end(), 0x12);
  std::fill(chip->data.begin(), chip->data.end(), 0x34);
  EXPECT_EQ(Options[128], 0);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program, Bytes(size, 0xFF));
  EXPECT_EQ(chip->data, Bytes(part.dataBytes, 0xFF));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[size - 1] = 0xFE;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(size - 1));
  EXPECT_EQ(ErrorValue, 0xFE);

  // Program memory, every byte.
  const Bytes image = CodeImage(size, size + 7);
  std::copy(image.begin(), image.end(), CodeBuffer);
  Options[128] = 0;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + size, 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));

  // A misread bit: verify finds it at its address with the byte read.
  const uint32_t bad = size - 5;
  chip->faults.misread.push_back({bad, 0x10});
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, image[bad] ^ 0x10);
  chip->faults.misread.clear();

  // A bit that will not program: the write's own read-back finds it at its
  // address, as verify does.
  const uint32_t stuck = size / 2 + 3;
  chip->faults.stuck.push_back({stuck, 0x01, uint8_t(~image[stuck] & 0x01)});
  EXPECT_EQ(session.Run(kOpErase), 0);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(stuck)) << op;
    EXPECT_EQ(ErrorValue, image[stuck] ^ 0x01) << op;
  }
  chip->faults.stuck.clear();
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);

  // ID locations from the buffer, configuration bytes 0..13 from Options, and back.
  const Bytes ids = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::copy(ids.begin(), ids.end(), CodeBuffer + 0x200000);
  const std::vector<uint8_t> config = ConfigImage(part);
  for (size_t k = 0; k < config.size(); ++k) Options[k] = config[k];
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(Bytes(chip->ids.begin(), chip->ids.end()), ids);
  for (size_t k = 0; k < config.size(); ++k) {
    EXPECT_EQ(chip->config[k] & part.configMask[k], config[k] & part.configMask[k]) << k;
  }
  std::fill(Options, Options + 16, 0);
  std::fill(CodeBuffer + 0x200000, CodeBuffer + 0x200008, 0);
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  for (size_t k = 0; k < config.size(); ++k) EXPECT_EQ(Options[k], chip->Byte(0x300000 + k)) << k;
  EXPECT_TRUE(std::equal(ids.begin(), ids.end(), CodeBuffer + 0x200000));
  EXPECT_EQ(chip->program, image) << "the configuration write leaves the code";

  // Data EEPROM: written and read back by the module, read again.
  const Bytes data = TestPattern(part.dataBytes, 99);
  std::copy(data.begin(), data.end(), CodeBuffer + dataArea);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(chip->data, data);
  std::fill(CodeBuffer + dataArea, CodeBuffer + dataArea + data.size(), 0);
  EXPECT_EQ(session.Run(kOpReadData), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + dataArea));
  char log[64];
  std::snprintf(log, sizeof log, "OK,Чтен.EE данных в буфер на %06x", dataArea);
  EXPECT_EQ(session.ui.LastLog(), log);

  // Identification: DEVID1, DEVID2.
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(LastReadId[0], part.deviceId & 0xFF);
  EXPECT_EQ(LastReadId[1], part.deviceId >> 8);
  std::snprintf(log, sizeof log, fxx2 ? "ID уст-ва: %02x,%02x" : "ID устр-ва:%02x,%02x", part.deviceId & 0xFF,
                part.deviceId >> 8);
  EXPECT_EQ(session.ui.LastLog(), log);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pic18FlashRoundTrip,
    testing::Values(FlashTrip{"PIC18F4520", "P18F4XXX", 3000, "4.00", "pic18dip40", 0},
                    FlashTrip{"PIC18F4520", "P18F4XXX", 3100, "6.00", "pic18dip40", 0},
                    FlashTrip{"PIC18F4620", "P18F4XXX", 3000, "5.00", "pic18dip40", 0},
                    FlashTrip{"PIC18F2520", "P18F4XXX", 3000, "6.00", "pic18dip28", 0},
                    FlashTrip{"PIC18F1330", "P18F4XXX", 3100, "4.00", "pic18dip18", 0},
                    FlashTrip{"PIC18F2331", "P18FXX2", 3000, "6.00", "pic18dip28", 2},
                    FlashTrip{"PIC18F4550", "P18F4XXX", 3000, "4.00", "pic18dip40", 1},
                    FlashTrip{"PIC18F452", "P18FXX2", 3000, "4.00", "pic18dip40", 0},
                    FlashTrip{"PIC18F452", "P18FXX2", 3100, "6.00", "pic18dip40", 0},
                    FlashTrip{"PIC18F252", "P18FXX2", 3000, "6.00", "pic18dip28", 0}),
    [](const testing::TestParamInfo<FlashTrip>& info) {
      return std::string(info.param.part) + "_" + std::to_string(info.param.model) + "_fw" +
             std::string(1, info.param.firmware[0]);
    });

// A block's erase choice erases that block only: P18F4XXX's code block 1,
// P18FXX2's panel 2, and the boot block.
TEST(Pic18Flash, ABlockEraseErasesItsBlockOnly) {
  const struct {
    const char* part;
    int32_t choice;
    bool boot;  // the boot block, else block/panel 1 (from 0)
  } cases[] = {{"PIC18F4520", 5, false}, {"PIC18F4520", 2, true}, {"PIC18F452", 4, false}, {"PIC18F452", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " choice " + std::to_string(c.choice));
    Pic18Session session;
    auto chip = session.Insert18(c.part);
    ASSERT_TRUE(session.SelectListed(c.part));
    session.sim.recording = false;
    const Pic18Part& part = chip->part();
    std::fill(chip->program.begin(), chip->program.end(), 0x00);
    std::fill(chip->data.begin(), chip->data.end(), 0x00);
    Options[128] = c.choice;
    EXPECT_EQ(session.Run(kOpErase), 0);
    const uint32_t from = c.boot ? 0 : (part.erase == Pic18Erase::kCode16 ? part.blockBytes : part.blockBytes);
    const uint32_t to = c.boot ? part.bootBytes : from + part.blockBytes;
    for (uint32_t a = 0; a < part.programBytes; ++a) {
      const uint8_t expected = a >= from && a < to ? 0xFF : 0x00;
      if (chip->program[a] != expected) {
        ADD_FAILURE() << "byte " << a << " is " << int(chip->program[a]);
        break;
      }
    }
    EXPECT_EQ(chip->data[0], 0x00);
  }
}

// Through the shell: the Go list erases, checks, writes, verifies, writes the
// data EEPROM and the configuration of a P18F4XXX chip.
TEST(Pic18Flash, TheShellsGoListRunsOnTheChip) {
  Pic18Session session(3000, "6.00");
  auto chip = session.Insert18("PIC18F4520");
  ASSERT_TRUE(session.SelectListed("PIC18F4520"));
  const Pic18Part& part = chip->part();
  const Bytes image = CodeImage(part.programBytes, 5);
  const Bytes data = TestPattern(part.dataBytes, 6);
  std::copy(image.begin(), image.end(), CodeBuffer);
  std::copy(data.begin(), data.end(), CodeBuffer + part.programBytes);
  std::fill(chip->program.begin(), chip->program.end(), 0x00);
  session.sim.recording = false;
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25}));
  ButtonGoClick();
  EXPECT_EQ(ErrorFlag, 0) << session.ui.LastLog();
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(chip->data, data);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

// In circuit: the chip on a board at the cable's lines, on old and new firmware.
TEST(Pic18Flash, InCircuitRoundTrip) {
  for (const char* firmware : {"4.00", "6.00"}) {
    SCOPED_TRACE(firmware);
    Pic18Session session(3100, firmware);
    auto chip = session.InsertInCircuit("PIC18F4520");
    ASSERT_TRUE(session.SelectIn("PIC18F4520", "device3100isp.lst"));
    EXPECT_EQ(session.sim.ConfigurationName(), "pic18isp");
    EXPECT_EQ(DeviceParam("isp="), 1);
    session.sim.recording = false;
    const uint32_t size = chip->part().programBytes;
    const Bytes image = CodeImage(size, 17);
    std::copy(image.begin(), image.end(), CodeBuffer);
    Options[128] = 0;
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program, image);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::fill(CodeBuffer, CodeBuffer + size, 0);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  }
}

// The 44-pin adapters: PLCC and QFP, each module, old and new firmware.
TEST(Pic18Modules, AdapterRoundTrips) {
  const struct {
    const char* part;
    const char* tail;
    bool qfp;
    const char* firmware;
  } cases[] = {
      {"PIC18F4520", "P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=44 wbs=32", false, "4.00"},
      {"PIC18F4520", "P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=45 wbs=32", true, "6.00"},
      {"PIC18F452", "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=10 pkg=45 cfg=0", true, "4.00"},
      {"PIC18F452", "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=10 pkg=44 cfg=0", false, "6.00"},
      {"PIC18C452", "P18CXXX 1 fla=32768 dly=1 pkg=44 pm=3", false, "6.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail + std::string(" ") + c.firmware);
    Pic18Session session(3000, c.firmware);
    auto chip = session.InsertInAdapter(c.part, c.qfp);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    session.sim.recording = false;
    const uint32_t size = chip->part().programBytes;
    const Bytes image = CodeImage(size, 23);
    std::copy(image.begin(), image.end(), CodeBuffer);
    if (chip->part().erase != Pic18Erase::kNone) {
      std::fill(chip->program.begin(), chip->program.end(), 0x00);
      Options[128] = 0;
      EXPECT_EQ(session.Run(kOpErase), 0);
    }
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program, image);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::fill(CodeBuffer, CodeBuffer + size, 0);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  }
}

// A text of ours, in the language the log shows.
bool Logged(const PicSession& session, const char* text) {
  for (const std::string& line : session.ui.LogTexts())
    if (line == LangText(text)) return true;
  return false;
}

// Code protection is a bit for each block the part has (CPn) and one for the
// boot block (CPB): any one of them on hides its block, which then reads
// zeros, so read, verify and blank check say the chip is protected. The
// protection bits of blocks a part has not got read 0 and hide nothing.
TEST(Pic18Protection, EveryBlockThePartHasIsChecked) {
  const struct {
    const char* part;
    uint32_t byte;  // of 0x300000..0x30000D
    uint8_t bit;    // its protection, set by clearing it
    bool hides;
  } cases[] = {
      {"PIC18F4520", 8, 0x01, true},  // P18F4XXX: CP0 .. CP3, four blocks of 8 KiB
      {"PIC18F4520", 8, 0x02, true},  {"PIC18F4520", 8, 0x04, true}, {"PIC18F4520", 8, 0x08, true},
      {"PIC18F4520", 9, 0x40, true},  // CPB
      {"PIC18F452", 8, 0x08, true},   // P18FXX2
      {"PIC18F242", 8, 0x02, true},   // two blocks
      {"PIC18F242", 8, 0x0C, false},  // CP2, CP3: blocks it has not got
      {"PIC18F2685", 8, 0x20, true},  // six blocks of 16 KiB: CP5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " byte " + std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    Pic18Session session;
    auto chip = session.Insert18(c.part);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.SelectListed(c.part));
    session.sim.recording = false;
    const uint32_t size = chip->part().programBytes;
    const Bytes image = CodeImage(size, 21);
    std::copy(image.begin(), image.end(), chip->program.begin());
    std::copy(image.begin(), image.end(), CodeBuffer);
    chip->config[c.byte] &= uint8_t(~c.bit);
    for (int32_t op : {kOpRead, kOpVerify, kOpBlankCheck}) {
      SCOPED_TRACE(op);
      session.ui.log.clear();
      const int32_t failed = session.Run(op);
      EXPECT_EQ(Logged(session, kPicProtected), c.hides);
      if (op != kOpBlankCheck) {
        EXPECT_EQ(failed, c.hides ? 1 : 0);
      }
    }
    if (!c.hides) {
      EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
    }
  }
}

// The configuration write holds every bit the part implements to what reads
// back, either way: a bit written 1 that reads 0 (an oscillator bit, a code
// protection left on) fails at its byte, and so does one written 0 that reads
// 1; a bit the part has not got reads 0 and passes.
TEST(Pic18ConfigReadBack, EveryBitThePartHasBothWays) {
  const struct {
    const char* part;
    uint32_t byte;
    uint8_t bit;
    uint8_t written;
    uint8_t reads;  // the bit stuck at
    bool fails;
  } cases[] = {
      {"PIC18F4520", 1, 0x01, 0x01, 0x00, true},   // FOSC0
      {"PIC18F4520", 8, 0x02, 0x02, 0x00, true},   // CP1 left on
      {"PIC18F4520", 3, 0x01, 0x00, 0x01, true},   // WDTEN
      {"PIC18F4520", 1, 0x10, 0x10, 0x00, false},  // CONFIG1H bit 4: not on the part
      {"PIC18F452", 9, 0x80, 0x80, 0x00, true},    // CPD left on
      {"PIC18F242", 8, 0x08, 0x08, 0x00, false},   // CP3: not on a two-block part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " byte " + std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    Pic18Session session;
    auto chip = session.Insert18(c.part);
    ASSERT_TRUE(session.SelectListed(c.part));
    session.sim.recording = false;
    ASSERT_EQ(session.Run(kOpReadConfig), 0);
    for (uint32_t k = 8; k < kPic18ConfigBytes; ++k) Options[k] = 0xFF;
    Options[c.byte] = (Options[c.byte] & ~int32_t(c.bit)) | c.written;
    chip->faults.stuck.push_back({0x300000 + c.byte, c.bit, c.reads});
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWriteConfig), c.fails ? 1 : 0);
    EXPECT_EQ(Logged(session, kPicConfigNotTaken), c.fails);
    if (c.fails) {
      EXPECT_EQ(uint32_t(ErrorAddress), 0x300000 + c.byte);
    }
  }

  // One-time parts: a bit programmed 0 never reads 1 again.
  Pic18Session session;
  session.Insert18("PIC18C452");
  ASSERT_TRUE(session.SelectListed("PIC18C452"));
  for (size_t k = 0; k < kPic18ConfigBytes; ++k) Options[k] = 0xFF;
  Options[1] = 0x26;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  Options[1] = 0x27;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(ErrorAddress, 0x300001);
}

// P18FXX2's check: a part of another model is named with the line's ID and,
// answered no, refused before anything else is sent; a revision in DEVID1's low bits passes; in circuit a chip that does
// not answer is a contact fault.
TEST(Pic18Fxx2, ChecksTheChipBeforeEveryOperation) {
  {
    Pic18Session session;
    auto chip = session.Insert18("PIC18F442");
    ASSERT_TRUE(session.SelectListed("PIC18F452"));
    std::fill(CodeBuffer, CodeBuffer + 32768, 0);
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig,
                       kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(op);
      session.ui.log.clear();
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      // Both IDs named; answered no, the operation ends there.
      EXPECT_EQ(session.ui.LogTexts(),
                std::vector<std::string>{"Не та микросхема: ожидается ID 20 04, прочитано A0 04"});
      // Only the identification's two reads went to the chip.
      EXPECT_EQ(session.sim.TraceWith("pic18 0x9 read").size(), 2u);
      EXPECT_TRUE(session.sim.TraceWith("pic18 0xF").empty());
      EXPECT_TRUE(session.sim.TraceWith("pic18 0xC").empty());
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_EQ(chip->program, Bytes(16384, 0xFF));
    // Read identification itself is not checked.
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(LastReadId[0], 0xA0);
    EXPECT_EQ(LastReadId[1], 0x04);
  }
  {
    Pic18Session session;
    Pic18Part revised = *FindPic18Part("PIC18F452");
    revised.deviceId |= 0x07;  // revision 7
    auto chip = session.Insert18(revised);
    ASSERT_TRUE(session.SelectListed("PIC18F452"));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(LastReadId[0], 0x27);
  }
  {
    Pic18Session session(3100, "6.00");
    ASSERT_TRUE(session.SelectIn("PIC18F452", "device3100isp.lst"));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Неконтакт пина!"});
    EXPECT_EQ(LastReadId[0], 0xFF);
    EXPECT_EQ(LastReadId[1], 0xFF);
  }
}

// PIC18C: one-time programmable. Blank check, one pass, verify, read, the
// configuration; a second write cannot set a bit back.
TEST(Pic18c, ProgramsOnceAndChecks) {
  for (const char* firmware : {"4.00", "6.00"}) {
    SCOPED_TRACE(firmware);
    Pic18Session session(3000, firmware);
    auto chip = session.Insert18("PIC18C452");
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.SelectListed("PIC18C452"));
    EXPECT_EQ(session.sim.ConfigurationName(), "pic18dip40");
    session.sim.recording = false;
    const Pic18Part& part = chip->part();
    const uint32_t size = part.programBytes;
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    const Bytes image = CodeImage(size, 3);
    std::copy(image.begin(), image.end(), CodeBuffer);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program, image);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    std::fill(CodeBuffer, CodeBuffer + size, 0);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));

    // A byte programmed 0 cannot go back to 1: the write's own read-back and
    // verify find the chip's byte.
    const auto at = std::find(image.begin(), image.end(), 0x00);
    ASSERT_NE(at, image.end());
    const uint32_t a = uint32_t(at - image.begin());
    std::copy(image.begin(), image.end(), CodeBuffer);
    CodeBuffer[a] = 0xFF;
    for (int32_t op : {kOpWrite, kOpVerify}) {
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(ErrorAddress, int32_t(a)) << op;
      EXPECT_EQ(ErrorValue, 0x00) << op;
    }
    EXPECT_EQ(chip->program[a], 0x00);

    // Configuration bytes: only bits cleared stay cleared.
    for (size_t k = 0; k < kPic18ConfigBytes; ++k) Options[k] = 0xFF;
    Options[1] = 0x27;
    Options[2] = 0x0E;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    std::fill(Options, Options + 16, 0);
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(Options[1], chip->Byte(0x300001));
    EXPECT_EQ(chip->config[1] & ~0x27 & part.configMask[1], 0);
    EXPECT_EQ(chip->config[2] & ~0x0E & part.configMask[2], 0);
    EXPECT_EQ(Options[0], chip->Byte(0x300000));
  }
}

// Refused lines: a write buffer the chip cannot have (0, past 64, odd), a
// hold of 0, no code size, a contact-mask index past the table, the PIC18C in
// the QFP position (no supply routed). The refusal sends nothing, and every
// later operation fails with it.
TEST(Pic18Modules, BadLinesAreRefusedAtSelection) {
  const struct {
    const char* tail;
    const char* said;
  } cases[] = {
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40 wbs=0", "wbs=0 (Ошиб.размера буф.записи)"},
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40 wbs=65", "wbs=65 (Ошиб.размера буф.записи)"},
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40 wbs=33", "wbs=33 (Ошиб.размера буф.записи)"},
      {"P18F4XXX 1 fla=32768 ee=256 dly=0 pkg=40 wbs=32", "dly=0 (1..255)"},
      {"P18F4XXX 1 ee=256 dly=1 pkg=40 wbs=32", "нет fla="},
      {"P18FXX2 1 fla=32768 ee=256 dly=0 pkg=40", "dly=0 (1..255)"},
      {"P18FXX2 1 fla=32768 ee=256 dly=10 pkg=18", "pkg=18 (нет такого корпуса)"},
      {"P18CXXX 1 fla=32768 dly=0 pkg=40 pm=2", "dly=0 (1..255)"},
      {"P18CXXX 1 fla=32768 dly=1 pkg=40 pm=9", "pm=9 (0..8)"},
      {"P18CXXX 1 fla=32768 dly=1 pkg=45 pm=2", "pkg=45 (нет такого корпуса)"},
      {"P18CXXX 1 fla=32768 dly=1 pkg=40 pm=2 cfg=3", "cfg=3 (0..2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Pic18Session session(3000, "6.00");
    session.sim.ClearRecord();
    session.Select("X", c.tail);
    ASSERT_FALSE(session.ui.messages.empty());
    EXPECT_NE(session.ui.messages.back().find(c.said), std::string::npos) << session.ui.messages.back();
    EXPECT_EQ(session.sim.writes, (Writes{{0x0E, 0x10, 0x00, 0x00}}));
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpReadConfig}) {
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      ASSERT_EQ(session.ui.LogTexts().size(), 1u);
      EXPECT_NE(session.ui.LogTexts()[0].find(c.said), std::string::npos);
      EXPECT_TRUE(session.sim.writes.empty());
    }
  }
}

// A weak supply: every operation ends right after the supply check with VPP
// never on, VCC off, and the chip untouched.
TEST(Pic18Modules, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  const struct {
    const char* part;
    std::vector<int32_t> ops;
  } cases[] = {
      {"PIC18F4520", {21, 22, 23, 24, 25, 27, 28, 29, 31, 32}},
      {"PIC18F452", {21, 22, 23, 24, 25, 27, 28, 29, 31, 32}},
      {"PIC18C452", {22, 23, 24, 25, 27, 29}},
  };
  for (const auto& c : cases) {
    Pic18Session session;
    auto chip = session.Insert18(c.part);
    ASSERT_TRUE(session.SelectListed(c.part));
    session.sim.weakSupply = true;
    std::fill(CodeBuffer, CodeBuffer + 0x10000, 0);
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.part) + " op " + std::to_string(op));
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      const Writes after = From(session.sim.writes, Bytes{0x0E, 0x1F, 0, 0});
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(Writes(after.end() - 2, after.end()), (Writes{{0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
      EXPECT_TRUE(session.sim.TraceWith("pic18 0xF").empty());
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_EQ(chip->program, Bytes(chip->part().programBytes, 0xFF));
  }
}

// What the shell shows: DeviceInfo, the lists with and without data EEPROM,
// the grid groups of cfg=.
TEST(Pic18Modules, DescribeTheChip) {
  const struct {
    const char* tail;
    std::vector<int32_t> info;  // words 0..5
    std::vector<int32_t> go;
    size_t rows;
    size_t boxItems;
  } cases[] = {
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40 wbs=32 cfg=0", {32767, 32768, 256, 8, 0, 31},
       {21, 22, 23, 24, 32, 25}, 52, 10},
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40 wbs=32 cfg=1", {32767, 32768, 256, 8, 0, 31},
       {21, 22, 23, 24, 32, 25}, 58, 10},
      {"P18F4XXX 1 fla=32768 dly=1 pkg=28 wbs=32", {32767, 0, 0, 8, 0, 25}, {21, 22, 23, 24, 25}, 52, 10},
      {"P18FXX2 1 fla=32768 ee=256 dly=10 pkg=40 cfg=0", {32767, 0xF00000, 256, 8, 0, 31},
       {21, 22, 23, 24, 32, 25}, 34, 7},
      {"P18FXX2 1 fla=16384 ee=256 dly=10 pkg=29 cfg=1", {16383, 0xF00000, 256, 8, 0, 25},
       {21, 22, 23, 24, 32, 25}, 46, 7},
      {"P18FXX2 1 fla=8192 ee=256 dly=10 pkg=29 cfg=2", {8191, 0xF00000, 256, 8, 0, 25},
       {21, 22, 23, 24, 32, 25}, 40, 7},
      {"P18CXXX 1 fla=32768 dly=1 pkg=40 pm=2 cfg=0", {32767, 0, 0, 8, 0, 31}, {22, 23, 24, 25}, 22, 0},
      {"P18CXXX 1 fla=32768 dly=1 pkg=40 pm=2 cfg=1", {32767, 0, 0, 8, 0, 31}, {22, 23, 24, 25}, 21, 0},
      {"P18CXXX 1 fla=32768 dly=1 pkg=40 pm=2 cfg=2", {32767, 0, 0, 8, 0, 31}, {22, 23, 24, 25}, 17, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Pic18Session session;
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), c.info);
    std::vector<int32_t> go;
    for (const GoItem& item : session.described.go) go.push_back(item.op);
    EXPECT_EQ(go, c.go);
    EXPECT_EQ(session.described.rows.size(), c.rows);
    if (c.boxItems == 0) {
      EXPECT_TRUE(session.described.boxes.empty());
    } else {
      ASSERT_EQ(session.described.boxes.size(), 1u);
      EXPECT_EQ(session.described.boxes[0].items.size(), c.boxItems);
    }
  }
  // The PIC18F4XXX chip without data EEPROM refuses the data operations.
  Pic18Session session;
  ASSERT_TRUE(session.Select("X", "P18F4XXX 1 fla=32768 dly=1 pkg=40 wbs=32"));
  for (int32_t op : {kOpReadData, kOpWriteData}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// The configuration bytes of a loaded image become Options [0..15].
TEST(Pic18Modules, TakeTheConfigurationOfALoadedImage) {
  for (const char* name : {"PIC18F4520", "PIC18F452", "PIC18C452"}) {
    Pic18Session session;
    ASSERT_TRUE(session.SelectListed(name));
    for (uint32_t k = 0; k < 16; ++k) CodeBuffer[0x300000 + k] = uint8_t(0xF0 + k);
    ErrorFlag = 1;
    EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(Options[k], 0xF0 + k);
  }
}

// Every line we ship selects on old and new firmware with a loaded
// configuration; a modelled part gets its sizes and a hold that covers its
// programming time on both.
TEST(Pic18Modules, EveryShippedLineSelects) {
  size_t found = 0;
  for (const char* list : {"device3000.lst", "device3100isp.lst"}) {
    const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + list);
    ASSERT_TRUE(lines);
    for (const std::string& line : *lines) {
      const auto device = ParseListedDevice(line);
      if (!device) continue;
      const std::string& tail = device->tail;
      if (tail.rfind("P18F4XXX ", 0) != 0 && tail.rfind("P18FXX2 ", 0) != 0 && tail.rfind("P18CXXX ", 0) != 0) continue;
      ++found;
      for (const char* firmware : {"4.00", "6.00"}) {
        SCOPED_TRACE(device->name + " " + list + " " + firmware);
        Pic18Session session(3100, firmware);
        ASSERT_TRUE(session.Select(device->name, tail));
        EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
        EXPECT_TRUE(ConfigurationLoaded());
        const Pic18Part* part = FindPic18Part(device->name);
        if (part == nullptr) continue;
        EXPECT_EQ(ChipInfo[lastCodeAddress], int32_t(part->programBytes - 1));
        EXPECT_EQ(ChipInfo[dataSize], int32_t(part->dataBytes));
        const uint64_t dly = uint64_t(DeviceParam("dly="));
        const bool fxx2 = tail.rfind("P18FXX2 ", 0) == 0;
        const uint64_t unit = firmware[0] >= '5' ? 1'000'000 : fxx2 ? 100'000 : 1'000'000;
        EXPECT_GE(dly * unit, part->programNs);
        if (tail.rfind("P18F4XXX ", 0) == 0) {
          EXPECT_EQ(uint32_t(DeviceParam("wbs=")), part->writeBuffer);
        }
        if (fxx2) {
          EXPECT_EQ(ExpectedId[0], part->deviceId & 0xFF);
          EXPECT_EQ(ExpectedId[1], part->deviceId >> 8);
        }
      }
    }
  }
  EXPECT_GE(found, 40u);
}

// A toolchain's HEX file for a PIC18F4520 (gpasm's layout: the EEPROM at
// 0xF00000, byte after byte) loads its EEPROM into the chip's data area after
// the code, so that the data write programs it; a HEX save puts it back there.
TEST(Pic18Modules, AToolchainsEepromReachesTheDataArea) {
  Pic18Session session;
  auto chip = session.Insert18("PIC18F4520");
  ASSERT_TRUE(session.SelectListed("PIC18F4520"));
  session.sim.recording = false;
  const int32_t area = ChipInfo[dataStart];
  ASSERT_EQ(area, ChipInfo[lastCodeAddress] + 1);
  ResetBufferFiles();
  std::fill(CodeBuffer, CodeBuffer + area + 0x100, uint8_t{0xFF});
  const Bytes eeprom = {'E', 'E', 0x00, 0x5A, 0xA5, 0x01};
  const std::string file = IntelRecord(0, 4, {0x00, 0x00}) + IntelRecord(0x0000, 0, {0x12, 0xEF, 0x00, 0xF0}) +
                           IntelRecord(0, 4, {0x00, 0xF0}) + IntelRecord(0x0000, 0, eeprom) +
                           IntelRecord(0, 4, {0x00, 0x30}) + IntelRecord(0x0001, 0, {0x08}) + ":00000001FF\n";
  std::istringstream in(file);
  ASSERT_EQ(ReadIntelHex(in), LoadResult::kLoaded);
  EXPECT_EQ(Bytes(CodeBuffer + area, CodeBuffer + area + eeprom.size()), eeprom);
  EXPECT_EQ(Bytes(CodeBuffer, CodeBuffer + 4), (Bytes{0x12, 0xEF, 0x00, 0xF0}));
  EXPECT_EQ(CodeBuffer[0x300001], 0x08) << "the configuration stays where it is";

  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(Bytes(chip->data.begin(), chip->data.begin() + eeprom.size()), eeprom);

  TempFolder folder;
  DataFileName = folder.File("saved.hex");
  ASSERT_TRUE(SaveIntelHex());
  std::fill(CodeBuffer + area, CodeBuffer + area + 0x100, uint8_t{0xEE});
  std::istringstream saved(ReadWholeFile(DataFileName));
  ASSERT_EQ(ReadIntelHex(saved), LoadResult::kLoaded);
  EXPECT_EQ(Bytes(CodeBuffer + area, CodeBuffer + area + eeprom.size()), eeprom);
  std::string extended = IntelRecord(0, 4, {0x00, 0xF0});
  extended.pop_back();  // the line end is the writer's own
  EXPECT_NE(ReadWholeFile(DataFileName).find(extended), std::string::npos);
}

}  // namespace
