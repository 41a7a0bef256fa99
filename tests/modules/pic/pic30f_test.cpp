// PIC30F: the instruction words and table pointers, four 24-bit words in
// W0..W5 and back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "modules/pic/pic30f.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Four words in the buffer's form, each with a pad byte.
Bytes BufferOf(const std::array<uint32_t, 4>& words, uint8_t pad) {
  Bytes out;
  for (uint32_t w : words) {
    out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), pad});
  }
  return out;
}

TEST(Pic30Encoding, MoveLiteralAndPointers) {
  const struct {
    uint16_t literal;
    uint8_t reg;
    uint32_t word;
  } moves[] = {
      {0x55, 8, 0x200558},   {0xAA, 9, 0x200AA9},   {0xFF, 0, 0x200FF0},   {0xF8, 0, 0x200F80},
      {0x7F, 0, 0x2007F0},   {0x406E, 10, 0x2406EA}, {0x4001, 10, 0x24001A}, {0x4005, 10, 0x24005A},
      {0x4008, 10, 0x24008A}, {0, 6, 0x200006},      {0, 7, 0x200007},      {0xFC00, 7, 0x2FC007},
  };
  for (const auto& m : moves) EXPECT_EQ(Pic30MovLiteral(m.literal, m.reg), m.word) << std::hex << m.word;
  EXPECT_EQ(Pic30MovToVisi(0), 0x883C20u);
  EXPECT_EQ(Pic30MovToVisi(5), 0x883C25u);

  const struct {
    uint32_t address;
    std::array<uint32_t, 3> read;
    std::array<uint32_t, 3> write;
  } pointers[] = {
      {0, {0x200000, 0x880190, 0x200006}, {0x200000, 0x880190, 0x200007}},
      {0x2000, {0x200000, 0x880190, 0x220006}, {0x200000, 0x880190, 0x220007}},
      // word 32768: the next 64 KiB page
      {0x10000, {0x200010, 0x880190, 0x200006}, {0x200010, 0x880190, 0x200007}},
      {0x17FFE, {0x200010, 0x880190, 0x27FFE6}, {0x200010, 0x880190, 0x27FFE7}},
  };
  for (const auto& p : pointers) {
    EXPECT_EQ(Pic30ReadPointer(p.address), p.read) << std::hex << p.address;
    EXPECT_EQ(Pic30WritePointer(p.address), p.write) << std::hex << p.address;
  }
}

// W0 = low 16 bits of word 0, W1 = high bytes of words 1 and 0, W2 = low of
// word 1, then the same for words 2 and 3; the reply of W0..W5 (low byte
// first) unpacks to the same words with 0 pads.
TEST(Pic30Encoding, FourWordsTravelInSixRegisters) {
  const struct {
    std::array<uint32_t, 4> words;
    std::array<uint16_t, 6> regs;
  } cases[] = {
      {{0x123456, 0xABCDEF, 0x000000, 0xFFFFFF}, {0x3456, 0xAB12, 0xCDEF, 0x0000, 0xFF00, 0xFFFF}},
      {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {{0x000000, 0x000000, 0x000000, 0x000000}, {0, 0, 0, 0, 0, 0}},
      {{0x010203, 0x040506, 0x070809, 0x0A0B0C}, {0x0203, 0x0401, 0x0506, 0x0809, 0x0A07, 0x0B0C}},
      {{0x800001, 0x7FFFFE, 0x00FF00, 0xFF00FF}, {0x0001, 0x7F80, 0xFFFE, 0xFF00, 0xFF00, 0x00FF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.words[0] << " " << c.words[1]);
    for (uint8_t pad : {0x00, 0x5A}) {
      const Bytes image = BufferOf(c.words, pad);
      EXPECT_EQ(Pic30PackWords(image.data()), c.regs);
    }
    Bytes reply;
    for (uint16_t r : c.regs) reply.insert(reply.end(), {uint8_t(r), uint8_t(r >> 8)});
    Bytes back(16, 0xEE);
    Pic30UnpackWords(reply.data(), back.data());
    EXPECT_EQ(back, BufferOf(c.words, 0x00));
  }
}

}  // namespace
