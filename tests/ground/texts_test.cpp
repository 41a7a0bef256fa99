/*
 * Checks how texts are chosen by the global LanguageFlag, where 0 selects Russian and 1 Chinese.
 * The tests set the flag before they call, since the functions read it at that moment. Bilingual
 * texts are split at a '*', operation words go through a table, and ApplyLanguage() returns the
 * main window's captions in one structure.
 */
#include "ground/texts.h"

#include <gtest/gtest.h>

#include "support/recording_ui.h"

namespace {

struct PickCase {
  const char* text;
  const char* russian;
  const char* chinese;
};

class LangTextTest : public testing::Test {
 protected:
  // Held for the length of each test, so whatever the texts code shows goes to a recording user
  // interface.
  RecordingUiScope scope;
};

TEST_F(LangTextTest, PicksTheHalfOfEveryTextKind) {
  const PickCase cases[] = {
      // bilingual: the part before or after the first '*'
      {"Старт выполнения %d ...*连续运行,编程第%d片...", "Старт выполнения %d ...", "连续运行,编程第%d片..."},
      {"Старт**", "Старт", "*"},
      {"Ошибка*", "Ошибка", ""},
      {"*中文", "", "中文"},
      {"USB буфер полон! *USB buf溢出", "USB буфер полон! ", "USB buf溢出"},
      // no '*': itself in Russian, the word table in Chinese
      {"Erase", "Erase", "擦除"},
      {"Write", "Write", "写程序代码"},       // entry 3 is the first that contains it
      {"Protect", "Protect", "写保护"},       // entry 5 wins over entry 17
      {"Auto Write", "Auto Write", "全自动写"},
      {"擦除", "擦除", "擦除"},
      {"Blank,检查空", "Blank,检查空", "检查空"},
      {"Файл", "Файл", "Файл"},             // in no entry: unchanged in both languages
      {"", "", ""},                          // empty names no word: it stays empty
  };
  for (const auto& c : cases) {
    LanguageFlag = 0;
    EXPECT_EQ(LangText(c.text), c.russian) << c.text;
    LanguageFlag = 1;
    EXPECT_EQ(LangText(c.text), c.chinese) << c.text;
  }
}

// Unlike LangText, which leaves "Erase" and "擦除" alone in Russian mode, this lookup turns a
// Chinese word into English. Part of a word is enough: "Unpro" finds "Unprotect".
TEST_F(LangTextTest, TranslateOpWordGivesTheEnglishHalfInRussianMode) {
  LanguageFlag = 0;
  EXPECT_EQ(TranslateOpWord("擦除"), "Erase");
  EXPECT_EQ(TranslateOpWord("Unpro"), "Unprotect");
  EXPECT_EQ(TranslateOpWord("nothing like it"), "nothing like it");
  LanguageFlag = 1;
  EXPECT_EQ(TranslateOpWord("Calibrate"), "读振荡校准");
  EXPECT_EQ(TranslateOpWord("$End"), "$End");  // the end marker is not an entry
}

TEST_F(LangTextTest, StripChineseNoteCutsAtTheFirstParenthesisInRussianMode) {
  LanguageFlag = 0;
  // The cut falls exactly at the parenthesis, so the blank before it stays.
  EXPECT_EQ(StripChineseNote("WDTEN (看门狗)"), "WDTEN ");
  EXPECT_EQ(StripChineseNote("no note"), "no note");
  LanguageFlag = 1;
  EXPECT_EQ(StripChineseNote("WDTEN (看门狗)"), "WDTEN (看门狗)");
}

// Numbers just outside the titled range, 19 and 35, give an empty title instead of a neighbour's.
TEST_F(LangTextTest, OperationTitles) {
  LanguageFlag = 0;
  EXPECT_EQ(OpTitle(20), "Разблок...");
  EXPECT_EQ(OpTitle(23), "Запись..");
  EXPECT_EQ(OpTitle(34), "Доп. инфо");
  EXPECT_EQ(OpTitle(19), "");
  EXPECT_EQ(OpTitle(35), "");
  EXPECT_EQ(OpTitle(40), "");  // automatic write runs without a title
  LanguageFlag = 1;
  EXPECT_EQ(OpTitle(21), "擦除...");
  EXPECT_EQ(OpTitle(33), "擦除配置...");
}

TEST_F(LangTextTest, ApplyLanguageKeepsBitZeroAndPicksTheCaptions) {
  // Only bit 0 counts and it is written back: 3 becomes 1 and selects Chinese, 2 becomes 0 and
  // selects Russian.
  LanguageFlag = 3;
  MainWindowTexts chinese = ApplyLanguage();
  EXPECT_EQ(LanguageFlag, 1);
  EXPECT_EQ(chinese.runPage, "运行");
  EXPECT_EQ(chinese.options[3], "保留当前项目");
  EXPECT_EQ(chinese.goButton, "开始");
  EXPECT_EQ(chinese.actions.size(), 39u);
  // This action keeps its Russian caption although Chinese is selected.
  EXPECT_EQ(chinese.actions[0], (std::pair<std::string, std::string>{"ManuFile1", "Файл"}));

  LanguageFlag = 2;
  MainWindowTexts russian = ApplyLanguage();
  EXPECT_EQ(LanguageFlag, 0);
  EXPECT_EQ(russian.modesPage, "Режимы");
  EXPECT_EQ(russian.goButton, "Старт");
  EXPECT_EQ(russian.runButton, "Серия");
  EXPECT_EQ(russian.toolHints.back().second, "Выход из программы");
  EXPECT_EQ(russian.pages[1].second, " Конфигурация  ");
}

TEST_F(LangTextTest, OperationListItemsFollowTheLanguage) {
  LanguageFlag = 1;
  // "Проверка" is in no table entry, so it passes through unchanged between two translated words.
  EXPECT_EQ(TranslateOpList({"Erase", "Проверка", "Verify"}),
            (std::vector<std::string>{"擦除", "Проверка", "校对"}));
  LanguageFlag = 0;
  EXPECT_EQ(TranslateOpList({"擦除", "校对"}), (std::vector<std::string>{"Erase", "Verify"}));
}

}  // namespace
