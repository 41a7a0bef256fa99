/*
 * Checks the directive list from both sides: the parser that turns an array of C strings into
 * operations, option boxes, word pairs and configuration rows, and the builder that writes such an
 * array into a caller's buffer. Parser tests pass the entries with their number and inspect the
 * ParsedDirectives. Builder tests fill a list, close it with End() and compare entries; two of
 * them also parse the result, so both sides must agree on the format. One further test packs a pin
 * mask into two device info words and unpacks it again.
 */
#include "ground/contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A directive list as a module leaves it: pointers into texts that outlive it.
struct List {
  // The strings must be in place before their addresses are taken, and texts may not change
  // afterwards. A copied List would hold pointers into the strings of the one it was copied from.
  std::vector<std::string> texts;
  std::vector<const char*> entries;
  explicit List(std::vector<std::string> t) : texts(std::move(t)) {
    // The reference matters: c_str() then points into the string kept in texts, while a loop copy
    // would leave a dangling pointer in entries.
    for (const auto& s : texts) entries.push_back(s.c_str());
  }
  ParsedDirectives Parse() const { return ParseDirectives(entries.data(), entries.size()); }
};

std::vector<int32_t> Ops(const ParsedDirectives& d) {
  std::vector<int32_t> ops;
  for (const auto& item : d.go) ops.push_back(item.op);
  return ops;
}

// The list repeats $Fonc, $DisTool, $Gridw, $Grid1 and $DisShow with other contents, so a parser
// that took the later section or joined both would show it. The two $Radio2 boxes are both
// expected.
TEST(DirectivesTest, SectionsStandInAnyOrderAndOnlyTheFirstOfEachCounts) {
  List list({"$Grid1:",
             "n=WDTE,v=1,a=0,b=2",
             "$Radio2:00,Скорость",
             "100 µс",
             "200 µс",
             "300 µс",
             "$DisTool:",
             "25,28,29,30,31,",
             "$Gridw:Опции:",
             "Устан. сброса:",
             "00",
             "Вектор сброса:",
             "0FC",
             "$Fonc:",
             "21 Стир.",
             "22 Пров.",
             " Lock",
             "$DisShow:",
             "1",
             "$Fonc:",
             "27 Чтение",
             "$DisTool:",
             "21,",
             "$Gridw:Другое",
             "X",
             "1",
             "$Grid1:",
             "n=OTHER,b=1",
             "$DisShow:",
             "0",
             "$Radio2:01,Второй",
             "a",
             "$end",
             "$Fonc:",
             "23 after the end"});
  ParsedDirectives d = list.Parse();
  EXPECT_TRUE(d.ended);
  // The count leaves out the marker itself: 32 entries stand before the first "$end".
  EXPECT_EQ(d.count, 32u);

  ASSERT_EQ(d.go.size(), 3u);
  EXPECT_EQ(Ops(d), (std::vector<int32_t>{21, 22, 0}));  // no digits: code 0
  EXPECT_EQ(d.go[0].label, "Стир.");
  EXPECT_EQ(d.go[2].label, "ck");  // the label starts at the fourth character

  EXPECT_EQ(d.disTool, "25,28,29,30,31,");
  EXPECT_EQ(d.wordCaption, "Опции:");
  ASSERT_EQ(d.words.size(), 2u);
  EXPECT_EQ(d.words[1].name, "Вектор сброса:");
  EXPECT_EQ(d.words[1].value, "0FC");
  ASSERT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(d.rows[0].name, "WDTE");
  EXPECT_EQ(d.disShow, 1);

  // Every option box entry counts where it stands.
  ASSERT_EQ(d.boxes.size(), 2u);
  EXPECT_EQ(d.boxes[0].number, 2);
  EXPECT_EQ(d.boxes[0].caption, "Скорость");
  EXPECT_EQ(d.boxes[0].items, (std::vector<std::string>{"100 µс", "200 µс", "300 µс"}));
  // The index is the zero-based place of the box's heading in the list: "$Grid1:" is 0, its row 1,
  // this heading 2.
  EXPECT_EQ(d.boxes[0].index, 2u);
  EXPECT_EQ(d.boxes[1].defaultItem, 1);
}

// Naming 20, 30 or 31 disables nothing: "25,28,29,30,31," gives 25, 28 and 29. A blank before a
// number is accepted, as in " 29", and an empty text still sets hasDisTool. The sweep from 0 to 40
// also catches operations disabled by mistake.
TEST(DirectivesTest, DisToolDisablesTheSingleOperationsItNames) {
  struct Case {
    const char* text;
    std::vector<int32_t> disabled;
  };
  const Case cases[] = {
      {"25,28,29,30,31,", {25, 28, 29}},
      {"25,28,30,31,", {25, 28}},
      {"30,31,", {}},
      {"", {}},
      {"21,26,28,30,31,", {21, 26, 28}},
      {"20,21,22,23,24,25,26,27, 29,30,31,", {21, 22, 23, 24, 25, 26, 27, 29}},
  };
  for (const auto& c : cases) {
    List list({"$DisTool:", c.text, "$end"});
    ParsedDirectives d = list.Parse();
    EXPECT_TRUE(d.hasDisTool);
    std::vector<int32_t> disabled;
    for (int32_t op = 0; op <= 40; ++op)
      if (d.Disables(op)) disabled.push_back(op);
    EXPECT_EQ(disabled, c.disabled) << c.text;
  }
}

// The heading holds the box number, two characters for the default item, one separator and the
// caption: "$Radio3:15 Lock bit N. ISP" gives 3, 15 and the rest. The default is not limited to
// the items present; 15 is kept although the box has only two.
TEST(DirectivesTest, OptionBoxDefaultsAndCaptions) {
  struct Case {
    const char* entry;
    int number;
    int32_t defaultItem;
    const char* caption;
  };
  const Case cases[] = {
      {"$Radio1:01,Задержка очистки", 1, 1, "Задержка очистки"},
      {"$Radio3:15 Lock bit N. ISP", 3, 15, "Lock bit N. ISP"},  // a blank as separator
      {"$Radio4:07,ISP(复位地址)", 4, 7, "ISP(复位地址)"},
      {"$Radio2:x1,Bad", 2, 0, "Bad"},  // no number: the first item
      {"$Radio1:0", 1, 0, ""},          // cut short
  };
  for (const auto& c : cases) {
    List list({c.entry, "first", "second", "$end"});
    ParsedDirectives d = list.Parse();
    ASSERT_EQ(d.boxes.size(), 1u) << c.entry;
    EXPECT_EQ(d.boxes[0].number, c.number) << c.entry;
    EXPECT_EQ(d.boxes[0].defaultItem, c.defaultItem) << c.entry;
    EXPECT_EQ(d.boxes[0].caption, c.caption) << c.entry;
    EXPECT_EQ(d.boxes[0].items.size(), 2u) << c.entry;
  }
  // "$Radio5" and "$Radio0" are no option boxes.
  EXPECT_TRUE(List({"$Radio5:00,X", "a", "$Radio0:00,Y", "$end"}).Parse().boxes.empty());
}

// The keys n, v, a, b, c and m fill name, value, word, bit, combo and comboMask. Absent numbers
// become 0 and an absent name "0". "$1F" and "0x1f" both give 31; text that is no whole number,
// such as "12abc", gives 0, while -1 is kept.
TEST(DirectivesTest, ConfigurationRowsFillMissingFieldsAndReadHexadecimal) {
  struct Case {
    const char* row;
    const char* name;
    int32_t value, word, bit, combo, mask;
    const char* label0;
    const char* label1;
  };
  const Case cases[] = {
      {"n=FOSC0,v=1,a=0,b=0,c=2,m=0x01", "FOSC0", 1, 0, 0, 2, 1, "Сброшен", "Установлен"},
      {"n=SUT0,v=0,a=0,b=4", "SUT0", 0, 0, 4, 0, 0, "Сброшен", "Установлен"},
      {"n=WDTEN (看门狗),l=1,v=1,b=3", "WDTEN (看门狗)", 1, 0, 3, 0, 0, "Сброшен", "Установлен"},
      {"n=WDTEN,v=1,a=3,b=7,0=En*允许看门狗,1=Dis*禁止看门狗", "WDTEN", 1, 3, 7, 0, 0, "En*允许看门狗",
       "Dis*禁止看门狗"},
      {"n=RAW,l=2,b=1", "RAW", 0, 0, 1, 0, 0, "0", "0"},  // l other than 0 or 1: labels stay "0"
      {"n=HEX,v=yes,a=$1F,b=0x1f,c=$2,m=0X80", "HEX", 0, 31, 31, 2, 0x80, "Сброшен", "Установлен"},
      {"n=BAD,a=12abc,b=-1,m=0xZZ", "BAD", 0, 0, -1, 0, 0, "Сброшен", "Установлен"},
      {"b=5", "0", 0, 0, 5, 0, 0, "Сброшен", "Установлен"},
  };
  for (const auto& c : cases) {
    List list({"$Grid1:", c.row, "$end"});
    ParsedDirectives d = list.Parse();
    ASSERT_EQ(d.rows.size(), 1u) << c.row;
    const ConfigRow& r = d.rows[0];
    EXPECT_EQ(r.name, c.name) << c.row;
    EXPECT_EQ(r.value, c.value) << c.row;
    EXPECT_EQ(r.word, c.word) << c.row;
    EXPECT_EQ(r.bit, c.bit) << c.row;
    EXPECT_EQ(r.combo, c.combo) << c.row;
    EXPECT_EQ(r.comboMask, c.mask) << c.row;
    EXPECT_EQ(r.label0, c.label0) << c.row;
    EXPECT_EQ(r.label1, c.label1) << c.row;
  }
}

// The three sections take 1 + 25, 1 + 140 and 1 + 70 entries, 238 together, and fillers bring the
// list to kDirectiveCount. What exceeds a section's limit is dropped from its end.
TEST(DirectivesTest, ListsBeyondTheLimitsAreClampedNeverOverrun) {
  std::vector<std::string> texts = {"$Fonc:"};
  for (int i = 0; i < 25; ++i) texts.push_back("24 Сверка");
  texts.push_back("$Gridw:Words");
  for (int i = 0; i < 70; ++i) {
    texts.push_back("W" + std::to_string(i));
    texts.push_back("ff");
  }
  texts.push_back("$Grid1:");
  for (int i = 0; i < 70; ++i) texts.push_back("n=R,b=1");
  // No "$end": the list runs into the bound, and the parser may not read past it.
  while (texts.size() < kDirectiveCount) texts.push_back("filler");
  List list(texts);
  ParsedDirectives d = list.Parse();
  EXPECT_FALSE(d.ended);
  EXPECT_EQ(d.count, kDirectiveCount);
  EXPECT_EQ(d.go.size(), kGoListSize);
  EXPECT_EQ(d.words.size(), kWordGridRows);
  // W63 as the last name means that the first 64 pairs, W0 to W63, were kept.
  EXPECT_EQ(d.words.back().name, "W63");
  EXPECT_EQ(d.rows.size(), kConfigRows);
}

TEST(DirectivesTest, GridEndsAtANullEntryAndSaysWhenItHasNoEntryAtAll) {
  // The length passed covers the entry behind the null, so only the null itself keeps "n=LOST,b=1"
  // from being read as a row.
  const char* nothingAfter[] = {"$Fonc:", "21 Стир.", "$Grid1:", nullptr, "n=LOST,b=1"};
  ParsedDirectives d = ParseDirectives(nothingAfter, 5);
  EXPECT_TRUE(d.hasGrid);
  EXPECT_TRUE(d.gridRowsMissing);
  EXPECT_TRUE(d.rows.empty());
  EXPECT_EQ(d.go.size(), 1u);

  // "$Grid1:" right before "$end" is an empty grid, not a missing one.
  const char* empty[] = {"$Grid1:", "$end"};
  d = ParseDirectives(empty, 2);
  EXPECT_TRUE(d.hasGrid);
  EXPECT_FALSE(d.gridRowsMissing);

  // A word-grid name without its value is dropped.
  const char* odd[] = {"$Gridw:G", "A", "1", "B", "$end"};
  // "B" is followed by "$end", which must not be taken for its value, so only the pair A and 1
  // remains.
  EXPECT_EQ(ParseDirectives(odd, 5).words.size(), 1u);
}

// The low word carries bits 0 to 31 and the high word starts at bit 31, so that bit is stored
// twice. For 40 set bits the low word is -1 and the high word holds 40 - 31 = 9 ones, 511. Two
// words therefore reach bit 62, the highest one tried here.
TEST(PinMaskTest, PacksIntoTwoWordsAndBack) {
  int32_t info[kDeviceInfoWords] = {};
  PackPinMask(0xFFFFFFFFFFull, info);  // a 40-pin chip, every pin tested
  EXPECT_EQ(info[pinMaskLow], -1);
  EXPECT_EQ(info[pinMaskHigh], 511);
  EXPECT_EQ(UnpackPinMask(info), 0xFFFFFFFFFFull);

  const uint64_t masks[] = {0,
                            1,
                            1ull << 30,
                            1ull << 31,  // pin 32, in both words
                            1ull << 32,
                            0x0000FFFFFFFF0000ull,
                            0x0000800000000001ull,  // pins 1 and 48
                            0x7FFFFFFFFFFFFFFFull};
  // info is not cleared between masks, so packing has to replace both words: mask 0 must come back
  // as 0 after the 40 set bits.
  for (uint64_t mask : masks) {
    PackPinMask(mask, info);
    EXPECT_EQ(info[pinMaskHigh] & 1, static_cast<int32_t>((mask >> 31) & 1)) << std::hex << mask;
    EXPECT_EQ(UnpackPinMask(info), mask) << std::hex << mask;
  }
}

// Twelve fixed entries are copied, without their "$end", into places 0 to 11. The set has no rows,
// so "$Grid1:" lands at 12 and the final "$end" at 13, which makes End() return 14.
TEST(DirectiveBuilderTest, BuildsTheCommonListOfAModule) {
  const char* fixed[] = {"$Fonc:",    "21 Стир.",        "22 Пров.",
                         "23 Зпс. ",  "24 Сверка",       "26 Защита  ",
                         "$DisTool:", "25,28,29,30,31,", "$Radio1:01,Задержка очистки",
                         "0.5 с.",    "1  с.",           "2  с.",
                         "$end",      "never copied"};
  const char* sets[] = {"0: (只有一种类型)", "$end"};
  const char* list[kDirectiveCount] = {};
  DirectiveBuilder b(list);
  b.CopyFixed(fixed);
  b.AddConfigSet(sets, 0);
  EXPECT_EQ(b.End(), 14);
  EXPECT_STREQ(list[12], "$Grid1:");
  EXPECT_STREQ(list[13], "$end");

  ParsedDirectives d = ParseDirectives(list);
  EXPECT_EQ(Ops(d), (std::vector<int32_t>{21, 22, 23, 24, 26}));
  EXPECT_TRUE(d.Disables(25) && d.Disables(28) && d.Disables(29));
  // Operation 27 has no $Fonc entry, yet it is not disabled: Disables() answers from the $DisTool
  // text.
  EXPECT_FALSE(d.Disables(21) || d.Disables(27));
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].defaultItem, 1);
  EXPECT_EQ(d.boxes[0].items, (std::vector<std::string>{"0.5 с.", "1  с.", "2  с."}));
  EXPECT_TRUE(d.hasGrid);
  EXPECT_TRUE(d.rows.empty());
}

// A set starts at the entry whose first character is '0' + v, and its rows run until an entry that
// starts below ':'. This covers the next digit, '#' and '$' alike. Set 2 is empty because "3:
// last" follows its heading at once.
TEST(DirectiveBuilderTest, ConfigurationSetIsChosenByItsDigit) {
  const char* sets[] = {"0: pic12f629/675", "n=A0,b=0", "n=A1,b=1", "1: pic16f630", "n=B0,b=0", "#stop",
                        "n=NEVER,b=9",      "2: empty", "3: last",  "n=C0,b=0",     "$end",     "9: after the end",
                        "n=LOST,b=0"};
  struct Case {
    int32_t v;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {0, {"n=A0,b=0", "n=A1,b=1"}},
      {1, {"n=B0,b=0"}},  // rows end at an entry below ':'
      {2, {}},
      {3, {"n=C0,b=0"}},  // rows end at "$end"
      {9, {}},            // the search ends at "$end"
      {4, {}},
      {-1, {}},
      {62, {}},  // '0' + 62 is 'n': only digits name a set
  };
  for (const auto& c : cases) {
    const char* list[kDirectiveCount] = {};
    DirectiveBuilder b(list);
    b.AddConfigSet(sets, c.v);
    int32_t n = b.End();
    // The two extra entries are "$Grid1:" and "$end"; both are written even when no set matches.
    ASSERT_EQ(n, static_cast<int32_t>(c.rows.size() + 2)) << c.v;
    EXPECT_STREQ(list[0], "$Grid1:");
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(list[i + 1], c.rows[i]) << c.v;
    EXPECT_STREQ(list[n - 1], "$end");
  }
}

// The last address is written in lower-case hexadecimal with at least five digits: 0x123 becomes
// "00123", while 0x1FFFFFF keeps its seven digits.
TEST(DirectiveBuilderTest, ValueListCarriesTheLastAddress) {
  const char* out[7];
  EXPECT_EQ(MakeValueList(0x1FFFF, out), 7);
  EXPECT_STREQ(out[0], "$Gridw:Адресное пространство <HEX>");
  EXPECT_STREQ(out[1], "Начальный адрес:");
  EXPECT_STREQ(out[2], "00000");
  EXPECT_STREQ(out[3], "Конечный адрес:");
  EXPECT_STREQ(out[4], "1ffff");
  EXPECT_STREQ(out[5], "Старт буфера");
  EXPECT_STREQ(out[6], "00000");
  MakeValueList(0x123, out);
  EXPECT_STREQ(out[4], "00123");
  MakeValueList(0x1FFFFFF, out);
  EXPECT_STREQ(out[4], "1ffffff");

  const char* list[kDirectiveCount] = {};
  DirectiveBuilder b(list);
  b.AddValueList(0x7FFF);
  b.End();
  ParsedDirectives d = ParseDirectives(list);
  EXPECT_EQ(d.wordCaption, "Адресное пространство <HEX>");
  ASSERT_EQ(d.words.size(), 3u);
  EXPECT_EQ(d.words[1].value, "07fff");
}

// With eight places, seven entries are copied, "$Fonc:" to "26 f", and the eighth stays free for
// "$end". The value list then finds no room and must leave the earlier entries as they are.
TEST(DirectiveBuilderTest, NeverWritesPastItsListAndKeepsRoomForTheEnd) {
  std::vector<const char*> list(8, nullptr);  // exact size: ASan sees any overrun
  const char* fixed[] = {"$Fonc:", "21 a", "22 b", "23 c", "24 d", "25 e", "26 f", "27 g", "28 h", "$end"};
  DirectiveBuilder b(list.data(), list.size());
  b.CopyFixed(fixed);
  b.AddValueList(0xFF);
  EXPECT_EQ(b.End(), 8);
  EXPECT_STREQ(list[6], "26 f");
  EXPECT_STREQ(list[7], "$end");

  // A fixed list copies at most its limit.
  std::vector<const char*> small(kDirectiveCount, nullptr);
  DirectiveBuilder c(small.data());
  c.CopyFixed(fixed, 3);
  EXPECT_EQ(c.size(), 3u);
}

}  // namespace
