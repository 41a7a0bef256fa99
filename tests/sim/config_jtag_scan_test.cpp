// The JTAG scan-assist configurations: whole-byte scans through the TAP of a
// part on each adapter and on the cable, TDO in the pending reply, raw scan
// bytes that cross a packet, and the commands the decoder refuses.
#include "sim/config_jtag_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/m4a5.h"
#include "sim/chips/xc9500.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

uint8_t tdoBuffer[512];

// The host's scan: kinds 1/3 instruction, 2/4 data; 3 and 4 keep TDO.
void Scan(int kind, int nbits, const uint8_t* data) {
  FlushCommands();
  int full = nbits / 8, last = nbits % 8;
  if (last == 0) {
    --full;
    last = 8;
  }
  const bool capture = kind >= 3;
  PutCmd2(0x4F, kind == 1 || kind == 3 ? 0x0B : 0x0C);
  int offset = 0, i = 0;
  if (full >= 1 && full <= 50) {
    PutCmd3(0x4F, 0x0D, uint8_t(full));
    for (; i < full; ++i) PutCmd1(data[i]);
  } else if (full > 50) {
    while (i < full) {
      const int chunk = full - i >= 50 ? 50 : full - i;
      PutCmd3(0x4F, 0x0D, uint8_t(chunk));
      for (int k = 0; k < chunk; ++k) PutCmd1(data[i++]);
      FlushCommands();
      if (capture) {
        ReadReply64(tdoBuffer + offset);
        offset += chunk;
      } else {
        PutCmd1(0x4E);
      }
    }
    FlushCommands();
  }
  PutCmd3(0x4F, 0x0E, uint8_t(last));
  PutCmd1(data[full]);
  PutCmd3(0x4F, 0x0F, 12);
  if (capture) {
    ReadReply64(tdoBuffer + offset);
  } else {
    PutCmd1(0x4E);
  }
  FlushCommands();
}
void ScanValue(int kind, int nbits, uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(value >> 8 * i);
  Scan(kind, nbits, bytes);
}

// Lines: set = 0, clear = 1; the TAP start of the CPLD check.
void Pulses(int k) {
  for (int i = 0; i < k; ++i) {
    ClearControlLine(1);
    SetControlLine(1);
    PutCmd1(0x1D);
  }
  FlushCommands();
}
void StartTap() {
  ClearControlLine(2);
  SetControlLine(1);
  ClearControlLine(3);
  Pulses(5);
  SetControlLine(3);
  Pulses(1);
}

struct Placement {
  const char* configuration;
  const char* chip;
  int vcc, gnd, mv;
  uint32_t idcode;
  int irBits;
};
const Placement kPlacements[] = {
    {"jtag95p44to44", "XC9536", 19, 21, 5000, 0x09502093, 8},
    {"jtag95p44to40", "XC9572-44TO40", 19, 9, 5000, 0x09504093, 8},
    {"jtag2", "XC95288", 0, 0, 0, 0x09516093, 8},
    {"jtag2", "XC9536-ISP", 0, 0, 0, 0x09502093, 8},
    {"jtagC8051f32pin", "C8051F012", 26, 25, 3300, 0x00000243, 16},
    {"jtagM4a5P44to44", "M4A5-32/32", 20, 21, 5000, 0x17486157, 6},
    {"jtag2", "M4A5-32/32-ISP", 0, 0, 0, 0x17486157, 6},
};

// Our pin-map texts of these names (firmware 5 and later).
const char* const kPinMapTexts[][2] = {
    {"jtag2", "f=15,y0=23,y1=19,y2=17,sck=23,sdi=19,sdo=18,gnd=21,"},
    {"jtag95p44to44", "f=15,y0=15,y1=13,y2=14,sck=15,sdi=13,sdo=28,gnd=19,21,"},
    {"jtag95p44to40", "f=15,y0=15,y1=13,y2=14,sck=15,sdi=13,sdo=27,gnd=19,9,"},
    {"jtagC8051f32pin", "f=15,y0=21,y1=23,y2=22,sck=21,sdi=23,sdo=24,gnd=26,25,"},
    {"jtagM4a5P44to44", "f=15,y0=11,y1=8,y2=30,sck=11,sdi=8,sdo=33,gnd=20,21,"},
};

class JtagScanConfigurationTest : public testing::Test {
 protected:
  void Load(const std::string& name, const std::string& firmware = "4.00") {
    scope.sim.SetIdentity(3000, firmware);
    scope.Assume(3000, firmware);
    if (firmware[0] >= '5') {
      for (const auto& entry : kPinMapTexts) {
        if (name == entry[0]) LoadPinMap(entry[1]);
      }
    } else {
      const std::string saved = ProgramFolder;
      ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
      LoadFpgaBitstream(name + ".bit");
      ProgramFolder = saved;
    }
    ASSERT_EQ(scope.sim.ConfigurationName(), name);
    ClearControlLine(3);
    ClearControlLine(2);
    SetPullUps(1);
    FlushCommands();
  }
  void Power(const Placement& p) {
    if (p.vcc == 0) return;
    SetGndPin(p.gnd);
    SetVccLevel(p.mv);
    SetVccPin(p.vcc);
    FlushCommands();
  }

  SimLinkScope scope{3000, "4.00"};
};

TEST_F(JtagScanConfigurationTest, EveryWiringReachesItsPartFromFileAndPinMap) {
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE(std::string(p.configuration) + " " + p.chip + " " + firmware);
      scope.sim.RemoveChip();
      Load(p.configuration, firmware);
      auto chip = MakeSimChipByName(p.chip);
      ASSERT_NE(chip, nullptr);
      scope.sim.InsertChip(chip, 1);
      Power(p);
      StartTap();
      ScanValue(3, p.irBits, 0xFFFF);
      // A 6-bit capture sits in the top bits of its byte, over 1s.
      const int ir = p.irBits == 8 ? tdoBuffer[0] & 0xE3 : p.irBits == 6 ? tdoBuffer[0] >> 2 : tdoBuffer[0];
      EXPECT_EQ(ir, 0x01);
      ScanValue(1, p.irBits, p.irBits == 8 ? 0xFE : p.irBits == 6 ? 0x01 : 0x0004);
      PutCmd1(0x1D);
      ScanValue(4, 32, 0);
      uint32_t id = 0;
      std::memcpy(&id, tdoBuffer, 4);
      EXPECT_EQ(id, p.idcode);
      SetVccPin(0);
      FlushCommands();
      EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    }
  }
}

TEST_F(JtagScanConfigurationTest, LongCapturesComeInFiftyByteRepliesAndPartBytesSitHigh) {
  Load("jtag95p44to44");
  scope.sim.InsertChip(MakeSimChipByName("XC9536"), 1);
  Power(kPlacements[0]);
  StartTap();
  ScanValue(1, 8, 0xFF);  // BYPASS: TDO is TDI one bit late
  uint8_t data[52];
  for (int i = 0; i < 52; ++i) data[i] = uint8_t(i * 37 + 5);
  std::memset(tdoBuffer, 0, sizeof tdoBuffer);
  Scan(4, 409, data);
  for (int bit = 0; bit < 408; ++bit) {
    const int expected = bit == 0 ? 0 : data[(bit - 1) / 8] >> ((bit - 1) % 8) & 1;
    ASSERT_EQ(tdoBuffer[bit / 8] >> (bit % 8) & 1, expected) << bit;
  }
  // The last byte holds its one bit at the top, over ones.
  EXPECT_EQ(tdoBuffer[51], uint8_t(0x7F | (data[50] >> 7) << 7));
  // 6 bits: the top six over two ones.
  Scan(4, 6, data);
  EXPECT_EQ(tdoBuffer[0] & 0x03, 0x03);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST_F(JtagScanConfigurationTest, RawScanBytesCrossAPacketAndDropClearsTdo) {
  Load("jtag95p44to44");
  scope.sim.InsertChip(MakeSimChipByName("XC9536"), 1);
  Power(kPlacements[0]);
  StartTap();
  FlushCommands();
  // IDCODE selected after reset: 32 bits, the first 24 as whole bytes that
  // start 63 bytes into the transfer, across the packet edge.
  std::vector<uint8_t> wire(57, 0x00);
  for (uint8_t b : {0x4E, 0x4F, 0x0C, 0x4F, 0x0D, 0x03, 0x00, 0x00, 0x00, 0x4F, 0x0E, 0x08, 0x00, 0x4F, 0x0F, 0x0C, 0x07})
    wire.push_back(b);
  scope.sim.BulkOut(wire.data(), wire.size());
  uint8_t reply[64] = {};
  ASSERT_EQ(scope.sim.BulkIn(reply, 64), 64u);
  EXPECT_EQ(reply[0], 0x93);
  EXPECT_EQ(reply[3], 0x09);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  // 0x4E drops what was not replied.
  ScanValue(2, 32, 0);
  PutCmd1(0x07);
  FlushCommands();
  ASSERT_EQ(scope.sim.BulkIn(reply, 64), 64u);
  EXPECT_EQ(reply[0], 0x00);

  // Refused: bytes outside a shift state, an end outside Exit1, a fourth line,
  // a sub-code the bitstream lacks.
  PutCmd3(0x4F, 0x0D, 1);
  PutCmd3(0x4F, 0x0F, 1);
  ClearControlLine(4);
  FlushCommands();
  EXPECT_EQ(scope.sim.errors.size(), 3u);
  scope.sim.errors.clear();
  PutCmd3(0x4F, 0x10, 0);
  FlushCommands();
  EXPECT_EQ(scope.sim.errors.size(), 1u);
}

// Erase, program and read back through the scan assist, as whole-byte scans.
TEST_F(JtagScanConfigurationTest, Xc9536ErasesProgramsAndReadsBackOverTheWire) {
  Load("jtag95p44to44");
  auto chip = std::make_shared<Xc9500>(*FindXc9500Part("XC9536"));
  chip->SetFuse(7, true);
  scope.sim.InsertChip(JtagOnBoard(chip, "jtag95p44to44"), 1);
  Power(kPlacements[0]);
  StartTap();
  ScanValue(1, 8, 0xE8);
  ScanValue(2, 6, 1);
  ScanValue(1, 8, 0xEC);
  ScanValue(2, 18, 0x02A957);
  int polls = 0;
  do {
    PutCmd1(0x1B);
    ScanValue(4, 18, 0x02A957);
  } while ((tdoBuffer[0] & 3) != 1 && ++polls < 20);
  EXPECT_EQ(tdoBuffer[0] & 3, 1);
  EXPECT_GE(polls, 3) << "the erase takes its time";
  EXPECT_FALSE(chip->Fuse(7));

  // Block 0: row 0 loaded, row 14 programs; 50-bit frames (jbs 32).
  const int n = 4;
  uint8_t frame[8] = {};
  frame[0] = uint8_t(0x01 | 0x25 << 2);  // data bits 0, 2, 5
  frame[1] = 0x81;                      // data bits 6, 13
  ScanValue(1, 8, 0xEA);
  Scan(2, 50, frame);
  std::memset(frame, 0, sizeof frame);
  frame[0] = 0x03;
  frame[n] = 80;  // row 14 of block 0
  Scan(2, 50, frame);
  PutCmd1(0x1B);
  FlushCommands();
  EXPECT_TRUE(chip->Cell(0, 0, 0) && chip->Cell(0, 0, 2) && chip->Cell(0, 0, 5) && chip->Cell(0, 0, 6) &&
              chip->Cell(0, 0, 13));
  EXPECT_FALSE(chip->Cell(0, 0, 1));

  // Verify mode: each scan returns the row the one before addressed.
  ScanValue(1, 8, 0xEE);
  std::memset(frame, 0, sizeof frame);
  frame[0] = 3;
  Scan(4, 50, frame);
  frame[n] = 4;
  Scan(4, 50, frame);
  EXPECT_EQ(tdoBuffer[0] & 0xFC, 0x25 << 2);
  EXPECT_EQ(tdoBuffer[1], 0x81);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

// An M4A5 row through the adapter: bulk erase, one row programmed from an
// image row, read back under 0x07 in one 48-byte reply. Put back in image
// order (image bit m = captured bit (373 - m) mod 384), bytes 0 to 46 come
// back; row bits 376 and 377 arrive on top of byte 47, its low six bits
// padding ones.
TEST_F(JtagScanConfigurationTest, M4a5RowWrittenAndReadBackOverTheWire) {
  Load("jtagM4a5P44to44");
  auto chip = std::make_shared<M4a5>();
  scope.sim.InsertChip(JtagOnBoard(chip, "jtagM4a5P44to44"), 1);
  Power(kPlacements[5]);
  StartTap();
  const auto wait = [](int k) {
    for (int i = 0; i < k; ++i) PutCmd1(0x1A);
    FlushCommands();
  };
  ScanValue(1, 6, 0x0F);
  wait(20);
  ScanValue(2, 5, 0x08);
  uint8_t address[10];
  std::memset(address, 0xFF, sizeof address);
  ScanValue(1, 6, 0x03);
  Scan(2, 80, address);
  ScanValue(1, 6, 0x05);
  wait(100);

  uint8_t image[48];
  for (int i = 0; i < 48; ++i) image[i] = uint8_t(i * 73 + 11);
  const int row = 75;
  std::memset(address, 0, sizeof address);
  address[(79 - row) / 8] = uint8_t(1 << (79 - row) % 8);
  ScanValue(1, 6, 0x03);
  Scan(2, 80, address);
  ScanValue(1, 6, 0x04);
  Scan(2, 378, image);
  ScanValue(1, 6, 0x06);
  wait(50);

  uint8_t z[48] = {};
  z[47] = 0x02;
  ScanValue(1, 6, 0x03);  // the pulses end as the TAP leaves Run-Test/Idle
  EXPECT_EQ(chip->erases(), 1);
  for (int j = 0; j < kM4a5RowBits; ++j) ASSERT_EQ(chip->Cell(row, j), (image[j / 8] >> j % 8 & 1) == 1) << j;
  Scan(2, 80, address);
  ScanValue(1, 6, 0x04);
  Scan(4, 378, z);
  ScanValue(1, 6, 0x07);
  Scan(4, 378, z);
  uint8_t back[48] = {};
  for (int m = 0; m < 384; ++m) {
    const int p = (373 - m + 384) % 384;
    if (tdoBuffer[p / 8] >> p % 8 & 1) back[m / 8] = uint8_t(back[m / 8] | 1 << m % 8);
  }
  for (int j = 0; j < 47; ++j) ASSERT_EQ(back[j], image[j]) << j;
  EXPECT_EQ(back[47], 0x3F | (image[47] & 1) << 6 | (image[47] >> 1 & 1) << 7);
  SetVccPin(0);
  FlushCommands();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST_F(JtagScanConfigurationTest, AnEmptySocketReadsOnes) {
  Load("jtagC8051f32pin");
  Power(kPlacements[4]);
  StartTap();
  ScanValue(4, 32, 0);
  EXPECT_EQ(tdoBuffer[0], 0xFF);
  EXPECT_EQ(tdoBuffer[3], 0xFF);
}

}  // namespace
