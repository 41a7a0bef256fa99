// The MDT10P, MDT2000 and CR80P modules: the MDT10P command code and operand
// on the wire, the words of both transfers, the configuration words and their
// options, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/mdt_units.h"
#include "modules/pic/pic_session.h"

namespace {

TEST(Mdt10pTransfer, CodesGoBitReversedAndRepliesCarrySevenBitsEach) {
  const struct {
    uint8_t code, wire;
  } codes[] = {{2, 0x08}, {4, 0x04}, {6, 0x0C}, {10, 0x0A}, {12, 0x06}, {18, 0x09}, {20, 0x05}, {22, 0x0D}, {28, 0x07}};
  for (const auto& c : codes) EXPECT_EQ(Mdt10pReversed(c.code), c.wire) << int(c.code);

  const struct {
    uint8_t b0, b1;
    uint16_t word;
  } replies[] = {
      {0xFE, 0xFE, 0x3FFF}, {0xFF, 0xFF, 0x3FFF},  // bit 0 of either byte carries nothing
      {0x02, 0x00, 0x0001}, {0x00, 0x02, 0x0080}, {0xAA, 0x54, 0x1555}, {0x01, 0x01, 0x0000},
  };
  for (const auto& r : replies) EXPECT_EQ(MDT10P8PIN_DecodeWord(r.b0, r.b1), r.word) << int(r.b0) << " " << int(r.b1);
}

TEST(SplitTransfer, ReplyPairsBecomeWords) {
  // b0 bits 6..0, b1 bits 13..7; bit 7 of b0 carries nothing.
  const struct {
    uint8_t b0, b1;
    uint16_t word;
  } pairs[] = {{0x7F, 0x7F, 0x3FFF}, {0xFF, 0x00, 0x007F}, {0x80, 0x01, 0x0080}, {0x2A, 0x55, 0x2AAA}};
  for (const auto& p : pairs) EXPECT_EQ(SplitWord(p.b0, p.b1), p.word) << int(p.b0) << " " << int(p.b1);
}

// The option word from the flags and the box, and back: bits 11..10 carry F
// bit 4 alone, so every flag returns as it went.
TEST(Mdt10pConfiguration, WordAndOptionsRoundTrip) {
  constexpr Mdt10pUnit unit{.checkBeforeVpp = true, .alwaysCloses = true, .boxGroups = 1 << 1};
  const struct {
    int32_t cfg, flags, box;
    uint16_t word;
    int32_t boxBack;
  } cases[] = {
      {1, 0x00, 0, 0x35A9, 0}, {1, 0x00, 1, 0x35A6, 1}, {1, 0x00, 2, 0x35A5, 2}, {1, 0x00, 3, 0x35AA, 3},
      {1, 0x00, 4, 0x35AF, 4}, {1, 0x00, 5, 0x35AF, 4},  // "Пусто" and "н/п": 15, read back as item 4
      {0, 0x00, 0, 0x35AF, 4},                           // a group without the box: 15
      {1, 0x3E, 0, 0x0A59, 0},                           // every flag set
      {1, 0x14, 3, 0x396A, 3},                           // bits 2 and 4: 11..10 = 2, not 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cfg) + " " + std::to_string(c.flags) + " " + std::to_string(c.box));
    const uint16_t word = Mdt10pConfigWord(unit, c.cfg, c.flags, c.box);
    EXPECT_EQ(word, c.word);
    int32_t box = -1, flags = -1;
    Mdt10pOptionsOf(word, box, flags);
    EXPECT_EQ(box, c.boxBack);
    EXPECT_EQ(flags, c.flags);
  }
}

// What one command puts in the queue: the frame on ports 0 and 1 between
// line 2's rise and fall (line 5 down: with operand), then the closing the
// firmware wants.
TEST(Mdt10pTransfer, CommandBytesByFirmware) {
  using Bytes = std::vector<uint8_t>;
  const Bytes frame10 = {0x0A, 0x12, 0x02, 0x0A, 0x12, 0x85, 0x10, 0x2A, 0x11, 0x00, 0x0A, 0x12, 0x82};
  const Bytes frame18 = {0x0A, 0x12, 0x02, 0x0A, 0x12, 0x85, 0x10, 0xE9, 0x11, 0x0F, 0x0A, 0x12, 0x82};
  const Bytes bare20 = {0x0A, 0x12, 0x02, 0x0A, 0x12, 0x05, 0x10, 0x05, 0x0A, 0x12, 0x82};
  const struct {
    char firmware;
    Bytes closing;
  } cases[] = {{'4', {0x1D, 0x1D}}, {'5', {0x00}}, {'6', {0x00}}};
  const char saved = FirmwareVersion[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    FirmwareVersion[0] = c.firmware;
    auto queued = [](auto send) {
      CommandLength = 0;
      send();
      Bytes bytes(CommandBuffer, CommandBuffer + CommandLength);
      CommandLength = 0;
      return bytes;
    };
    Bytes expected = frame10;
    expected.insert(expected.end(), c.closing.begin(), c.closing.end());
    EXPECT_EQ(queued([] { Mdt10pSend(10, uint8_t(1)); }), expected);
    expected = frame18;  // operand 0x7F: v = 0x7F << 5 | 9
    expected.insert(expected.end(), c.closing.begin(), c.closing.end());
    EXPECT_EQ(queued([] { Mdt10pSend(18, uint8_t(0x7F)); }), expected);
    // Without operand: the closing is the caller's (the key's) choice.
    EXPECT_EQ(queued([] { Mdt10pSend(20, false); }), bare20);
    expected = bare20;
    expected.push_back(0x1D);
    EXPECT_EQ(queued([] { Mdt10pSend(20, true); }), expected);
  }
  FirmwareVersion[0] = saved;
}

}  // namespace
