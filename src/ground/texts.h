// The bilingual texts: a Russian half, '*', a Chinese half, picked by LanguageFlag.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// 1 = Chinese texts, 0 = Russian.
extern int LanguageFlag;

// The half of a bilingual text for LanguageFlag. A text without '*' is itself in
// Russian mode and goes through TranslateOpWord in Chinese mode.
std::string LangText(std::string_view text);

// The first entry of OpWordTable that contains `text`: its Chinese half in Chinese
// mode, its English half otherwise. No entry contains it, or it is empty: the
// text itself.
std::string TranslateOpWord(std::string_view text);

// Chinese mode: the text itself; Russian mode: the text cut at its first '('.
std::string StripChineseNote(std::string_view text);

// The refusal of a chip no module serves on this programmer, and of one its
// hardware or firmware is too old for: one text each, both halves, wherever
// the refusal is raised.
extern const char kTextChipNotServed[];
extern const char kTextHardwareTooOld[];

// English and Chinese operation words joined by ',', ended by the entry "$End".
extern const char* const OpWordTable[];

// Title of a device operation (20..34) in the current language; "" otherwise.
std::string OpTitle(int op);

// Texts of the main window for the current language. ApplyLanguage keeps only bit 0
// of LanguageFlag and returns them; the window puts them on its controls.
struct MainWindowTexts {
  std::string runPage;                // page TabSheet001
  std::string modesPage;              // page TabSheet002
  std::vector<std::string> options;   // items of CheckListBox2
  std::string goButton;               // ButtonGo
  std::string runButton;              // ButtonRun
  std::vector<std::pair<std::string, std::string>> toolHints;  // tool button, hint
  std::vector<std::pair<std::string, std::string>> actions;    // action, caption
  std::vector<std::pair<std::string, std::string>> pages;      // TabSheet1..3, caption
};
MainWindowTexts ApplyLanguage();

// Items of the operation list after a language switch: each through TranslateOpWord.
std::vector<std::string> TranslateOpList(const std::vector<std::string>& items);
