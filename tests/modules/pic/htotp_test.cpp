// The Holtek OTP module's ".OTP" images: which buffers parse, what operation 4
// takes from them, and what write and verify do with a buffer that is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/pic/htotp_image.h"
#include "modules/pic/otp_images.h"
#include "modules/pic/pic_session.h"

namespace {

// A small image the tests bend into broken ones; each call returns a fresh copy, so a change in
// one case cannot leak into another. With 5 header bytes after the 3 bytes of type and length, the
// program record begins at byte 8.
OtpParts GoodParts() {
  OtpParts p;
  p.headerBytes = 5;
  p.programAddress = 0x10;
  p.program = {0x1234, 0x3FFF, 0x0000, 0x2A55};
  p.optionAddress = 0;
  p.options.assign(16, 0);
  p.options[1] = 0x00F1;
  return p;
}

TEST(HoltekOtpImage, RecordsParseOrTheBufferIsRefused) {
  const OtpParts good = GoodParts();
  const std::vector<uint8_t> bytes = OtpImageBytes(good);
  const uint32_t program = 3 + good.headerBytes;  // the program record's type byte
  // Seven bytes stand before a record's data: the type, a two-byte length with the low byte first,
  // and a four-byte address. Stepping back 7 from the option words therefore lands on the record's
  // type byte.
  const uint32_t option = OtpOptionOffset(good) - 7;

  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool accepted;
  };
  // Damages one byte in a copy of the good image, so a refusal can be put down to that byte alone.
  auto with = [&](uint32_t at, uint8_t value) {
    std::vector<uint8_t> b = bytes;
    b[at] = value;
    return b;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(size)); };
  OtpParts odd = good;
  odd.program = {0x1111};
  std::vector<uint8_t> oddBytes = OtpImageBytes(odd);
  // The length counts the address (4), the data and one closing byte. One word gives 2 + 5 = 7;
  // the extra 1 claims three data bytes, which is not a whole number of words.
  oddBytes[3 + odd.headerBytes + 1] = 2 + 5 + 1;  // one data byte past the word
  // Nine bytes into the record is just behind type, length, address and the single word. The byte
  // goes in before the closing byte, so the stated length still matches the stored bytes and only
  // the odd data size is left to refuse.
  oddBytes.insert(oddBytes.begin() + 3 + odd.headerBytes + 9, 0x22);
  const Case cases[] = {
      {"good", bytes, true},
      {"a program record of 17 words", OtpImageBytes([] {
         OtpParts p = GoodParts();
         p.program.assign(17, 0x0101);
         return p;
       }()),
       true},
      {"no program words", OtpImageBytes([] {
         OtpParts p = GoodParts();
         p.program.clear();
         return p;
       }()),
       true},
      {"header type", with(0, 0xC1), false},
      {"program record type", with(program, 0x66), false},
      {"option record type", with(option, 0x64), false},
      {"header length past the buffer", with(1, 0xF0), false},
      {"program length past the buffer", with(program + 2, 0x10), false},
      {"option length past the buffer", with(option + 1, 0xFF), false},
      {"program length below its address and closing bytes", with(program + 1, 4), false},
      {"option record cut short", cut(bytes.size() - 1), false},
      {"option record missing", cut(option), false},
      {"only the header byte", cut(1), false},
      {"empty", {}, false},
      {"half a word of program data", oddBytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OtpImage image;
    // A marker no parse of these short images would give; a refused buffer must leave the caller's
    // structure as it was.
    image.programOffset = 0xDEAD;
    EXPECT_EQ(HTOTP_ParseOtpImage(c.image, image), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(image.programOffset, 0xDEADu);  // untouched
    }
  }

  OtpImage image;
  ASSERT_TRUE(HTOTP_ParseOtpImage(bytes, image));
  EXPECT_EQ(image.programAddress, 0x10u);
  EXPECT_EQ(image.programOffset, OtpProgramOffset(good));
  EXPECT_EQ(image.programBytes, 8u);
  // The end is the record's address plus its data size in bytes: 0x10 + 8 = 0x18, although the
  // four words take up only addresses 0x10 to 0x13. The option end is formed the same way, 0 + 32.
  EXPECT_EQ(image.programEnd, 0x18u);
  EXPECT_EQ(image.optionAddress, 0u);
  EXPECT_EQ(image.optionOffset, OtpOptionOffset(good));
  EXPECT_EQ(image.optionEnd, 32u);

  // Option words past the buffer read 0.
  uint16_t words[32];
  // All 32 entries get filled even though this image stores 16 words, so the array needs no
  // clearing beforehand.
  HTOTP_OptionWords(bytes, image, words);
  EXPECT_EQ(words[1], 0x00F1);
  EXPECT_EQ(words[15], 0);
  EXPECT_EQ(words[31], 0);
}

// A Holtek part chosen by its line; the simulator carries no chip.
struct HoltekLine {
  // Choosing the device may itself log or send; both records are emptied afterwards so that the
  // tests see only what their own operations do.
  HoltekLine() : session(3000, "4.00") {
    selected = session.SelectListed("HT48R05A-1 18DIP");
    session.sim.writes.clear();
    session.ui.log.clear();
  }
  void Load(const std::vector<uint8_t>& image) {
    // The buffer is global and outlives a test. Without the clearing, the tail of a longer earlier
    // image could complete a short one loaded over it.
    std::fill(CodeBuffer, CodeBuffer + 0x10000, 0);
    std::copy(image.begin(), image.end(), CodeBuffer);
  }
  bool Logged(const std::string& text) const {
    return std::any_of(session.ui.log.begin(), session.ui.log.end(),
                       [&](const LoggedLine& l) { return l.text == text; });
  }
  PicSession session;
  bool selected = false;
};

TEST(HoltekOtpModule, SelectionShowsThePackageAndDescribesTheImage) {
  HoltekLine line;
  ASSERT_TRUE(line.selected);
  EXPECT_EQ(line.session.sim.ConfigurationName().empty(), false);
  EXPECT_EQ(line.session.Socket().firstRow, 3);
  EXPECT_EQ(line.session.Socket().pinCount, 18);
  // 1024 program words make 2048 bytes; the round-trip test expects the same 2 * words + 0xFF for
  // its parts.
  EXPECT_EQ(ChipInfo[lastCodeAddress], 2048 + 0xFF);
  EXPECT_EQ(ChipInfo[gndPin], 10);
  ASSERT_EQ(line.session.described.words.size(), 16u);
  EXPECT_EQ(line.session.described.words[0].value, "0000");
}

TEST(HoltekOtpModule, OperationFourTakesTheOptionWordsOrOnlySaysTheBufferIsNoImage) {
  HoltekLine line;
  ASSERT_TRUE(line.selected);
  OtpParts p = GoodParts();
  p.options.assign(32, 0);
  for (size_t k = 0; k < 32; ++k) p.options[k] = uint16_t(0x0100 + k);
  // 37 is 4 address bytes, 32 data bytes and the closing byte. The operation must still deliver
  // all 32 stored words, not just the 16 the length covers.
  p.optionLength = 37;  // as a read writes it: 32 bytes said, 64 stored
  line.Load(OtpImageBytes(p));
  // Set beforehand to show that a successful run clears an old failure: Run gives 0.
  ErrorFlag = 1;
  EXPECT_EQ(line.session.Run(kOpConfigFromBuffer), 0);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Options[64 + k], 0x0100 + k) << k;
  char text[80];
  // The last field follows the stated length, not the stored size: 0x0020 is 32 bytes, while 64
  // are present.
  std::snprintf(text, sizeof text, "F1:%04x,ROM:0010,0018,F2:%04x,OPTION:0000,0020", OtpProgramOffset(p),
                OtpOptionOffset(p));
  EXPECT_TRUE(line.Logged(text)) << text;

  // For a buffer that is no image the operation leaves the error flag alone, so Run hands back
  // whatever the caller had set. Only the log line tells of the refusal, and the option words keep
  // their values.
  for (int32_t callerFlag : {0, 1}) {
    SCOPED_TRACE(callerFlag);
    line.session.ui.log.clear();
    line.Load({0x65, 0x05, 0x00});
    Options[64] = 0x7777;
    ErrorFlag = callerFlag;
    EXPECT_EQ(line.session.Run(kOpConfigFromBuffer), callerFlag);
    EXPECT_EQ(ErrorFlag, callerFlag);
    EXPECT_TRUE(line.Logged("Внимание! Данные файла не в формате .ОТР!"));
    EXPECT_EQ(Options[64], 0x7777);
  }
  EXPECT_TRUE(line.session.sim.writes.empty());
}

TEST(HoltekOtpModule, WriteAndVerifyOfABufferThatIsNoImageSendNothing) {
  HoltekLine line;
  ASSERT_TRUE(line.selected);
  const struct {
    int32_t op;
    const char* message;
  } cases[] = {
      {kOpWrite, "Ошибка формата файла (не .OTP)!"},
      {kOpVerify, "Ошибка формата файла (не .OTP)!"},
  };
  std::vector<uint8_t> wrongType = OtpImageBytes(GoodParts());
  // Byte 8, the type of the program record; the header before it stays valid, so the refusal has
  // to come from the second record.
  wrongType[3 + GoodParts().headerBytes] = 0x66;
  OtpParts beyond = GoodParts();
  beyond.programAddress = 1024;  // the chip's words are 0..1023
  OtpParts optionsBeyond = GoodParts();
  // Sixteen words from 17 end at 32, while the block is numbered 0 to 31. Like the program address
  // above, this image parses and is turned away by the range check, with a message of its own.
  optionsBeyond.optionAddress = 17;  // words 18..32: one past the block
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    for (const std::vector<uint8_t>& image : {std::vector<uint8_t>(64, 0xFF), wrongType}) {
      line.session.ui.messages.clear();
      line.Load(image);
      EXPECT_EQ(line.session.Run(c.op), 1);
      ASSERT_EQ(line.session.ui.messages.size(), 1u);
      EXPECT_EQ(line.session.ui.messages[0], c.message);
    }
    for (const OtpParts& parts : {beyond, optionsBeyond}) {
      line.session.ui.messages.clear();
      line.Load(OtpImageBytes(parts));
      EXPECT_EQ(line.session.Run(c.op), 1);
      ASSERT_EQ(line.session.ui.messages.size(), 1u);
      EXPECT_EQ(line.session.ui.messages[0], "Адрес записи вне ИМС!");
    }
  }
  // The Chinese halves whole.
  LanguageFlag = 1;
  // Write and verify share one Russian text but have separate Chinese ones, hence a message for
  // each operation here.
  line.Load(wrongType);
  for (const auto& [op, text] : {std::pair{kOpWrite, "缓冲区数据不符合.OTP文件格式,不能烧写!"},
                                 std::pair{kOpVerify, "缓冲区数据不符合.OTP文件格式,不能比较!"}}) {
    line.session.ui.messages.clear();
    EXPECT_EQ(line.session.Run(op), 1);
    EXPECT_EQ(line.session.ui.messages, std::vector<std::string>{text});
  }
  // The language is global too; left at 1, it would make later tests in the same process see
  // Chinese messages.
  LanguageFlag = 0;
  // Covers every run above: format and address range are both checked before anything goes to the
  // programmer.
  EXPECT_TRUE(line.session.sim.writes.empty());
}

}  // namespace
