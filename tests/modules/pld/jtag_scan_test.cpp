// The scan layer on the wire: the bytes of scans of every shape (a last byte
// only, whole bytes and a last one, captures cut into 50-byte chunks), where
// each chunk's TDO lands, and the hexadecimal texts the modules scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/pld/jtag_scan.h"
#include "modules/pld/jtag_session.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Pattern(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 37 + 11);
  return bytes;
}

TEST(JtagScan, ScansOfEveryShapeOnTheWire) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  const Bytes frame = Pattern(7);
  struct Case {
    const char* what;
    int kind;
    int bits;
    Writes wire;
  };
  const Case cases[] = {
      // 6 bits: no whole byte, only the last one.
      {"6-bit data scan", kJtagDr, 6, {{0x4F, 0x0C, 0x4F, 0x0E, 6, frame[0], 0x4F, 0x0F, 12, 0x4E}}},
      {"8-bit instruction scan", kJtagIr, 8, {{0x4F, 0x0B, 0x4F, 0x0E, 8, frame[0], 0x4F, 0x0F, 12, 0x4E}}},
      // A 50-bit row frame: 6 whole bytes, then 2 bits.
      {"50-bit frame",
       kJtagDr,
       50,
       {Cat({{0x4F, 0x0C, 0x4F, 0x0D, 6}, Bytes(frame.begin(), frame.begin() + 6),
             {0x4F, 0x0E, 2, frame[6], 0x4F, 0x0F, 12, 0x4E}})}},
      // Capturing: the TDO comes back with the last byte, in one reply.
      {"16-bit capture", kJtagDrCapture, 16, {{0x4F, 0x0C, 0x4F, 0x0D, 1, frame[0], 0x4F, 0x0E, 8, frame[1], 0x4F, 0x0F, 12, 0x07}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.sim.ClearRecord();
    EXPECT_EQ(JtagShift(c.kind, c.bits, frame.data(), kJtagEndState12), c.bits);
    EXPECT_EQ(session.sim.writes, c.wire);
  }
  // The end-state code is the caller's.
  session.sim.ClearRecord();
  JtagShift(kJtagIr, 6, frame.data(), 1);
  EXPECT_EQ(session.sim.writes, (Writes{{0x4F, 0x0B, 0x4F, 0x0E, 6, frame[0], 0x4F, 0x0F, 1, 0x4E}}));
  // A length the buffers cannot take sends nothing.
  session.sim.ClearRecord();
  EXPECT_EQ(JtagShift(kJtagDr, 0, frame.data(), kJtagEndState12), 0);
  EXPECT_EQ(JtagShift(kJtagDr, kJtagMostScanBits + 1, frame.data(), kJtagEndState12), 0);
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_TRUE(session.sim.errors.empty());
}

// 409 bits: 51 whole bytes and one bit. The first 50 go with their own reply,
// the 51st with another, the last bit with the last; each reply lands where
// its bytes belong. Through a part in BYPASS, TDO is the data one bit late.
TEST(JtagScan, ALongCaptureComesBackInChunks) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  session.Insert("XC9536", "jtag95p44to44");
  SetVccPin(19);
  JtagTapStart();
  SetControlLine(3);
  JtagPulses(1);
  JtagShiftByte(kJtagIr, 0xFF, kJtagEndState12);

  const Bytes data = Pattern(52);
  session.sim.ClearRecord();
  const uint64_t reads = session.sim.bulkReads;
  EXPECT_EQ(JtagShift(kJtagDrCapture, 409, data.data(), kJtagEndState12), 409);
  EXPECT_EQ(session.sim.writes,
            (Writes{Cat({{0x4F, 0x0C, 0x4F, 0x0D, 50}, Bytes(data.begin(), data.begin() + 50)}),
                    {0x07},
                    {0x4F, 0x0D, 1, data[50]},
                    {0x07},
                    {0x4F, 0x0E, 1, data[51], 0x4F, 0x0F, 12, 0x07}}));
  EXPECT_EQ(session.sim.bulkReads - reads, 3u);
  for (size_t j = 0; j <= 50; ++j) {
    const uint8_t late = uint8_t(data[j] << 1 | (j > 0 ? data[j - 1] >> 7 : 0));
    EXPECT_EQ(JtagTdoBuffer[j], late) << j;
  }
  // The last byte's one bit on top, over 1s.
  EXPECT_EQ(JtagTdoBuffer[51], uint8_t(0x7F | (data[50] & 0x80)));
  JtagRelease();
  PowerDown();
  FlushCommands();
  EXPECT_TRUE(session.sim.errors.empty());
}

TEST(JtagScan, HexTextsAreBigEndianNumbers) {
  struct Case {
    std::string hex;
    int bits;
    Bytes bytes;
  };
  Bytes z(48, 0);
  z[47] = 0x02;
  const Case cases[] = {
      {"02a957", 18, {0x57, 0xA9, 0x02}},
      {"03FFFF", 18, {0xFF, 0xFF, 0x03}},
      {"00000000", 32, {0, 0, 0, 0}},
      {"fe", 8, {0xFE}},
      {"01", 6, {0x01}},
      {"12345678", 16, {0x34, 0x12}},  // only the first 2 x 2 digits
      {"8", 8, {0x08}},                // a shorter text is its value
      // 95 digits for 378 bits: the top digit alone in the top byte.
      {"2" + std::string(94, '0'), 378, z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex.substr(0, 12));
    Bytes out(c.bytes.size() + 1, 0xEE);
    HexStringToBytes(c.hex, out.data(), c.bits);
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.bytes);
    EXPECT_EQ(out.back(), 0xEE) << "nothing past ceil(bits / 8) bytes";
  }
}

}  // namespace
