// LATTICEJTAG: the M4A5's row addresses, the value its reads shift in and the
// turn of a read row into the image; texts refused before anything is sent;
// an empty socket.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pld/jtag_scan.h"
#include "modules/pld/jtag_session.h"
#include "modules/pld/m4a5_image.h"
#include "modules/pld/m4a5_text.h"

namespace {

using Texts = std::vector<std::string>;

TEST(M4a5Jtag, RowAddressesAndTheFillValue) {
  EXPECT_EQ(M4a5RowAddressText(0), "8" + std::string(19, '0'));
  EXPECT_EQ(M4a5RowAddressText(79), std::string(19, '0') + "1");
  EXPECT_EQ(M4a5RowAddressText(6), "0200" + std::string(16, '0'));
  // As an 80-bit number, row i has only bit 79 - i.
  for (int row : {0, 1, 37, 79}) {
    uint8_t bytes[10];
    HexStringToBytes(M4a5RowAddressText(row), bytes, 80);
    for (int bit = 0; bit < 80; ++bit)
      EXPECT_EQ(bytes[bit / 8] >> (bit % 8) & 1, bit == 79 - row ? 1 : 0) << row << " bit " << bit;
  }
  const std::string fill = M4a5FillText();
  EXPECT_EQ(fill.size(), 95u);
  uint8_t bytes[48];
  HexStringToBytes(fill, bytes, 378);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(bytes[k], k == 47 ? 0x02 : 0x00) << k;
}

// Shift bit j of a row read is row cell (373 - j) mod 378; the last byte holds
// shift bits 376, 377 at its top over 1s. One cell set at a time comes back at
// its own image bit, cells 376 and 377 too; past cell 377 the image holds 0.
TEST(M4a5Jtag, AReadRowIsTurnedRoundIntoTheImage) {
  for (int cell : {0, 1, 7, 8, 200, 372, 373, 374, 375, 376, 377}) {
    SCOPED_TRACE(cell);
    // The capture of a row whose only programmed (0) cell is `cell`.
    uint8_t captured[48];
    std::fill(captured, captured + 48, uint8_t{0xFF});
    const int shift = ((373 - cell) % 378 + 378) % 378;
    const int at = shift < 376 ? shift : shift + 6;  // the last two bits sit at the top
    captured[at / 8] = uint8_t(captured[at / 8] & ~(1u << (at % 8)));
    uint8_t image[48];
    M4a5ReorderRow(captured, image);
    for (int m = 0; m < 384; ++m) {
      const bool set = m < 378 && m != cell;
      EXPECT_EQ(image[m / 8] >> (m % 8) & 1, set ? 1 : 0) << "image bit " << m;
    }
  }
}

// A text that is not 378 lines of 80 fuses, or whose fields disagree with
// its fuses, is refused with its operation's text before anything is sent.
TEST(M4a5Jtag, TextsThatDoNotFitAreRefusedWithNothingSent) {
  const M4a5Text good = MakeM4a5Text(7);
  struct Case {
    const char* what;
    Texts lines;
  };
  Texts shortText = good.lines;
  shortText.erase(shortText.begin() + M4a5FirstFuseLine(shortText) + 100);
  Texts wideLine = good.lines;
  wideLine[size_t(M4a5FirstFuseLine(wideLine) + 5)].insert(8, "1");
  Texts flipped = good.lines;
  std::string& line = flipped[size_t(M4a5FirstFuseLine(flipped) + 3)];
  line[10] = line[10] == '0' ? '1' : '0';
  Texts otherCount = good.lines;
  otherCount.insert(otherCount.begin() + 1, "QF30400*");
  Texts noFirstRow = good.lines;
  for (std::string& l : noFirstRow)
    if (l[0] == 'L') l[0] = 'l';
  const Case cases[] = {
      {"377 fuse lines", shortText},        {"a line of 81 fuses", wideLine},
      {"a fuse flipped under its C field", flipped}, {"a QF of another part", otherCount},
      {"no L0000", noFirstRow},
  };
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  for (const Case& c : cases) {
    for (int32_t op : {kOpWrite, kOpVerify}) {
      SCOPED_TRACE(std::string(c.what) + (op == kOpWrite ? ", write" : ", verify"));
      JedecTextLines = c.lines;
      session.sim.ClearRecord();
      session.ui.messages.clear();
      EXPECT_EQ(session.Run(op), 1);
      ASSERT_FALSE(session.ui.messages.empty());
      EXPECT_EQ(session.ui.messages.back(), op == kOpWrite ? "Jed 文件不适合!" : "Ошибка JEDEC формата!");
      EXPECT_TRUE(session.sim.writes.empty());
    }
  }
  // The good text, and the same under the JEDEC fuse checksum, pass the check
  // (and reach the empty socket).
  Texts jedecSum = good.lines;
  jedecSum.back() = good.jedecChecksumLine;
  for (const Texts& text : {good.lines, jedecSum}) {
    JedecTextLines = text;
    session.ui.messages.clear();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(session.Log(), Texts{"Нет устройства!"});
  }
}

// Nothing answers: every operation says so and leaves the socket unpowered;
// read identification still logs what it captured.
TEST(M4a5Jtag, AnEmptySocketIsNoDevice) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  EXPECT_EQ(session.sim.ConfigurationName(), "jtagM4a5P44to44");
  JedecTextLines = MakeM4a5Text(3).lines;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.Log(), Texts{"Нет устройства!"}) << op;
  }
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_EQ(session.Log(), (Texts{"Нет устройства!", "ID:(ff,ff,ff,ff)    User ID:(ff,ff,ff,ff)"}));
}

}  // namespace
