/*
 * Picks each text's language by the global LanguageFlag at the moment of the call, so strings
 * already handed out do not change with it. LangText splits a bilingual text and, in Chinese mode,
 * sends one without '*' on to TranslateOpWord, which searches OpWordTable. ApplyLanguage
 * normalizes the flag and then builds the main window's texts through LangText. After a language
 * switch it should therefore run before other texts are fetched.
 */
#include "ground/texts.h"

// The functions here test for non-zero, so a value of 2 reads as Chinese until ApplyLanguage
// reduces it to 0.
int LanguageFlag = 0;

// Order matters: the search takes the first entry that contains the text, so an entry placed
// earlier can hide a later one. "$End" must stay last, as it stops the search.
const char* const OpWordTable[] = {
    "Blank,检查空",
    "Erase,擦除",
    "Write code,写程序代码",
    "Verify,校对",
    "Protect,写保护",
    "Unprotect,解除保护",
    "Security,加密保护",
    "Secu,加密保护",
    "Lock,加锁",
    "DisRead,禁止读",
    "Config,写配置",
    "WtConfig,写配置",
    "WriteConfig,写配置",
    "WrFuse,写融丝配置",
    "WrData,写数据",
    "Read,读",
    "Protect,加保护",
    "Unprotect,解除保护",
    "Complete,完成",
    "RdCalibrate,读振荡校准",
    "WriteCfg,写配置",
    "EraseIsp,擦除配置",
    "WriteStatus,写保护配置",
    "WriteUser,写用户代码",
    "Auto Write,全自动写",
    "$End",
};

namespace {

constexpr int kOpWordLimit = 100;

// Indexed by operation number less 20, as is the Chinese table below, so the two must keep the
// same order.
const char* const kTitlesRussian[16] = {
    "Разблок...", "Очистка.",     "Проверка",         "Запись..",     "Сверка...",
    "Конфиг...",  "Защита.",      "Чтение.",          "Чтение ID.",   "Чтение конфиг.",
    "Чтение калибр....", "Чтение данн.", "Запись данн..", "Очист.конфиг...", "Доп. инфо",
    ""};

const char* const kTitlesChinese[16] = {
    "解除保护", "擦除...",   "检查空...", "写...",     "校对...",     "写配置...",
    "保护...",  "读...",     "读厂家码...", "读配置...", "读振荡校准...", "读数据...",
    "写数据...", "擦除配置...", "写用户信息", ""};

}  // namespace

std::string TranslateOpWord(std::string_view text) {
  // Every entry contains the empty text; it names no word, so it stays empty.
  if (text.empty()) return {};
  for (int i = 0; i < kOpWordLimit && OpWordTable[i][0] != '$'; ++i) {
    std::string_view entry = OpWordTable[i];
    // The whole entry is searched, both halves. A part of a word is enough: "Write" finds "Write
    // code". A Chinese word is found as well, so "校对" turns back into "Verify" in Russian mode.
    if (entry.find(text) == std::string_view::npos) continue;
    size_t comma = entry.find(',');
    if (comma == std::string_view::npos) return std::string(LanguageFlag ? "" : entry);
    return std::string(LanguageFlag ? entry.substr(comma + 1) : entry.substr(0, comma));
  }
  // A text no entry contains comes back unchanged, so callers need not know which words the table
  // holds.
  return std::string(text);
}

std::string LangText(std::string_view text) {
  // The first '*' splits the text, so the Russian half cannot contain one itself; a later '*'
  // stays in the Chinese half.
  size_t star = text.find('*');
  if (star != std::string_view::npos) {
    return std::string(LanguageFlag ? text.substr(star + 1) : text.substr(0, star));
  }
  return LanguageFlag ? TranslateOpWord(text) : std::string(text);
}

std::string StripChineseNote(std::string_view text) {
  if (LanguageFlag) return std::string(text);
  // Without a '(' find gives npos and substr keeps the whole text. A blank before the '(' stays at
  // the end of the result.
  return std::string(text.substr(0, text.find('(')));
}

std::string OpTitle(int op) {
  if (op < 20 || op > 34) return "";
  // Operation 23 takes index 3: "Запись.." or "写...". The range check above keeps the index within
  // 0 to 14.
  return LanguageFlag ? kTitlesChinese[op - 20] : kTitlesRussian[op - 20];
}

MainWindowTexts ApplyLanguage() {
  // Must come first, since the branch below and each LangText call read the flag: 3 becomes 1, 2
  // becomes 0.
  LanguageFlag &= 1;
  MainWindowTexts t;
  if (LanguageFlag) {
    t.runPage = "运行";
    t.modesPage = "设置";
    // An option is told by its position, so this list and the Russian one must keep the same
    // order.
    t.options = {"检测引脚", "检测电流", "允许提示声音", "保留当前项目"};
  } else {
    t.runPage = "Run";
    t.modesPage = "Режимы";
    t.options = {"Pin-тест", "Тест Vcc", "Вкл. звук", "Сохр. настр."};
  }
  t.goButton = LangText("Старт*开始");
  t.runButton = LangText("Серия*连续");

  const std::pair<const char*, const char*> hints[] = {
      {"ToolOpen", "Загрузить файл в буфер"},
      {"ToolSave", "Сохранить буфер в файл"},
      {"ToolSelType", "Выбрать устройство"},
      {"ToolErase", "Очистить ИМС"},
      {"ToolBlank", "Проверить очистку ИМС"},
      {"ToolWrite", "Записать код на ИМС"},
      {"ToolVerify", "Сравнить содержимое ИМС с буфером"},
      {"ToolLock", "Закрыть ИМС"},
      {"ToolWriteCfg", "Записать конфигурацию на ИМС"},
      {"ToolRead", "Считать данные с ИМС в буфер"},
      {"ToolReadMID", "Показать MFA и тип"},
      {"ToolReadCfg", "Считать конфигурацию с ИМС"},
      {"ToolChina", "Выход из программы"},
  };
  // The name is a key and stays as it is; only the hint goes through LangText.
  for (const auto& [name, text] : hints) t.toolHints.emplace_back(name, LangText(text));

  const std::pair<const char*, const char*> actions[] = {
      {"ManuFile1", "Файл"},
      {"ManuEdit1", "Правка"},
      {"ManuRun1", "Действия"},
      {"ManuDisplay1", "Обзор"},
      {"ManuTools1", "Инструменты"},
      {"ManuHelp1", "Помощь"},
      {"Manual", "Руководство"},
      {"Open", "Открыть"},
      {"OpenPrj", "Открыть проект"},
      {"Reopen", "Открыть заново"},
      {"LoadData", "Загрузить данные"},
      {"Save", "Сохранить буфер"},
      {"SavePrj", "Сохранить проект"},
      {"ClosePrj", "Закрыть проект"},
      {"Print", "Печатать буфер"},
      {"ExitTop", "Выход"},
      {"SelType", "Каталог ИМС списком"},
      {"SelTree", "Каталог ИМС деревом"},
      {"Erase", "Стереть"},
      {"Blank", "Проверить"},
      {"Write", "Программировать"},
      {"Verify", "Сверить"},
      {"Config", "Конфигурация"},
      {"Lock", "Закрыть"},
      {"Read", "Считать"},
      {"ReadID", "Показать ID"},
      {"ReadCfg", "Считать конфиг."},
      {"CodeBuffer", "Буфер кода"},
      {"DataBuffer", "Буфер данных"},
      {"ConfigWindow", "Задать конфиг."},
      {"DeviceMessage", "Устройство"},
      {"Settings", "Настройки"},
      {"ProgrammerMessage", "Программатор"},
      {"BackCheckProgrammer", "Тест программатора"},
      {"IC_Tester", "ИМС тестер"},
      {"Search", "Поиск"},
      {"Copy", "Копия"},
      {"Fill", "Заполнить буфер"},
      {"CheckSum", "Вычислить сумму"},
  };
  for (const auto& [name, text] : actions) t.actions.emplace_back(name, LangText(text));

  // The blanks around these captions are part of the text: LangText does not trim them.
  t.pages = {{"TabSheet1", LangText(" Буфер   ")},
             {"TabSheet2", LangText(" Конфигурация  ")},
             {"TabSheet3", LangText(" Позиция   ")}};
  return t;
}

// Gives one result per item in the same order, so an index into the old list still fits the new
// one.
std::vector<std::string> TranslateOpList(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(TranslateOpWord(item));
  return out;
}

// A const array is local to its file unless an extern declaration comes first; texts.h supplies it
// for both texts.
const char kTextChipNotServed[] = "Эта ИМС не поддерживается!*不支持此芯片!";
const char kTextHardwareTooOld[] =
    "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.*不支持此芯片!\n编程器硬件版本不符.";
