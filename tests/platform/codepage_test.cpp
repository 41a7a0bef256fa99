/*
 * Converts text between UTF-8 and the Russian and Chinese code pages and back, and checks that bad
 * input leaves a visible mark. It also checks the function that tells UTF-8 from eight-bit text,
 * using byte strings that are well formed, cut short or outside what UTF-8 allows.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, RoundTripsBothLanguages) {
  const std::string russian = "Ошибка чтения!";
  const std::string chinese = "读错误!";
  std::string cp1251 = ToCodePage(russian, kCodePageRussian);
  // The 12 letters take two bytes each in UTF-8, the space and '!' one each: 26 / 2 + 1 = 14.
  EXPECT_EQ(cp1251.size(), russian.size() / 2 + 1);  // one byte a letter
  EXPECT_EQ(static_cast<unsigned char>(cp1251[0]), 0xCE);  // 'О'
  EXPECT_EQ(FromCodePage(cp1251, kCodePageRussian), russian);

  std::string gbk = ToCodePage(chinese, kCodePageChinese);
  EXPECT_EQ(gbk, "\xB6\xC1\xB4\xED\xCE\xF3!");
  EXPECT_EQ(FromCodePage(gbk, kCodePageChinese), chinese);
}

TEST(CodePage, WhatCannotBeConvertedIsMarkedNotDropped) {
  EXPECT_EQ(ToCodePage("a读b", kCodePageRussian), "a?b");
  EXPECT_EQ(ToCodePage("x\xFFy", kCodePageRussian), "x?y");  // invalid UTF-8
  // The mark depends on the direction: '?' in a code page, U+FFFD (EF BF BD) in UTF-8.
  EXPECT_EQ(FromCodePage("\xB6", kCodePageChinese), "\xEF\xBF\xBD");  // lead byte alone
  EXPECT_EQ(FromCodePage("", kCodePageChinese), "");
}

TEST(CodePage, TellsUtf8FromEightBitText) {
  struct Case {
    const char* bytes;
    bool valid;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", true},
           {"27C256 vcc=5000", true},
           {"Ножка 读", true},
           {"\xF0\x9F\x98\x80", true},          // four bytes
           {"\xCD\xEE\xE6\xEA\xE0", false},  // "Ножка" in 1251
           {"\xB6\xC1\xB4\xED", false},       // GBK
           {"\xC0\xAF", false},                // overlong '/'
           {"\xED\xA0\x80", false},            // surrogate
           {"\xF4\x90\x80\x80", false},        // above U+10FFFF
           {"\xD0", false},                    // cut at the end
       }) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
  }
}

}  // namespace
