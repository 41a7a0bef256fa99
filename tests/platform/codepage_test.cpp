#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, RoundTripsBothLanguages) {
  const std::string russian = "Ошибка чтения!";
  const std::string chinese = "读错误!";
  std::string cp1251 = ToCodePage(russian, kCodePageRussian);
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
  EXPECT_EQ(FromCodePage("\xB6", kCodePageChinese), "\xEF\xBF\xBD");  // lead byte alone
  EXPECT_EQ(FromCodePage("", kCodePageChinese), "");
}

}  // namespace
