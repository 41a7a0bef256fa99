/*
 * Exercises the logic-chip tester against a simulated programmer whose socket holds models of the
 * chips. Results are read from the global IcTester: loading a library fills its type list, testing
 * the selected type leaves a verdict in its message, and searching fills its hits and number.
 * Libraries are either the shipped ones or small ones compiled from text and written to a
 * temporary folder. Tests that load their own and run a chip prepare the tester first, because
 * preparing loads a shipped library that theirs must then replace. The closing tests need no
 * programmer and check the library compiler alone.
 */
#include "shell/ic_tester.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "shell/ic_library_source.h"
#include "sim/chips/logic_chip.h"
#include "sim/config_ictest.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"

namespace {

using Names = std::vector<std::string>;

const std::string kData = std::string(QUOLVENDER_DATA) + "/";

// The 7400's vectors and the 7404's, as our library source has them.
const char* const k7400 = R"(
test  00H00HG H00H00V
test  01H01HG H01H01V
test  10H10HG H10H10V
test  11L11LG L11L11V
)";
// Each symbol is one chip pin, pins 1 to 7 and then 8 to 14: 0 and 1 are driven, L and H are
// expected back, G is ground and V the supply. In the first vector pin 1 is driven low and pin 2,
// the inverter's output, must read high.
const char* const k7404 = R"(
test  0H0H0HG H0H0H0V
test  1L1L1LG L1L1L1V
)";

// Library bytes compiled from source text.
std::string Compile(const std::string& text) {
  std::istringstream in(text);
  IcLibraryBuild build = CompileIcLibrary(in);
  // A compile error is reported here but does not stop the caller, since a function that returns a
  // value cannot use ASSERT.
  EXPECT_EQ(build.error, "");
  return std::string(build.bytes.begin(), build.bytes.end());
}

// The records of a compiled library without its end mark.
std::string Records(const std::string& text) {
  // Dropping the one-byte end mark lets several results be joined into one library; the caller
  // adds the final "E" itself.
  std::string bytes = Compile(text);
  return bytes.substr(0, bytes.size() - 1);
}

// The number goes in without its family prefix: "00" is listed as "74xx00" once the library is
// loaded.
std::string Type(const std::string& number, const char* vectors) {
  return "type " + number + " pins 14\n" + vectors;
}

// Full type number of a list line: "74xx138" -> "74138", "4013" -> "4013".
std::string ModelName(const std::string& line) {
  return line.rfind("74xx", 0) == 0 ? "74" + line.substr(4) : line;
}

// ProgramFolder and the tester's state are globals that outlive a test, so they are reset on both
// sides of each one and the folder is put back.
class IcTesterTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = ProgramFolder;
    ProgramFolder = kData;
    ResetIcTester();
    ResetDeviceListState();
    scope.Assume(3000, "4.00");
  }
  void TearDown() override {
    ProgramFolder = savedFolder_;
    ResetIcTester();
    ResetDeviceListState();
  }

  // Returns null, after reporting a failure, when there is no model for the type; the sweep over
  // the shipped libraries then skips that chip.
  std::shared_ptr<LogicChip> Insert(const std::string& type) {
    auto chip = MakeLogicChip(type);
    EXPECT_NE(chip, nullptr) << type;
    if (chip) sim.InsertChip(chip, LogicChipRow(chip->PinCount()));
    return chip;
  }
  // Opens the tester on a series of the shipped libraries.
  void Open(int series) {
    // Preparing selects a series from ChipIndex by itself, so the wanted series has to be selected
    // after it.
    PrepareIcTester();
    SelectIcSeries(series);
  }
  // Loads library bytes written to a file of their own.
  bool LoadBytes(const std::string& bytes, const std::string& name = "TEST.LIB") {
    // The folder stays redirected until TearDown, so a later load in the same test looks for its
    // file here and not among the shipped libraries.
    ProgramFolder = folder_.Path().string() + "/";
    folder_.Write(name, bytes);
    return LoadIcLibrary(name);
  }
  // Gives the first match, or -1 if the name is absent. A library may list a name twice, and a
  // later duplicate can only be selected by its row.
  int IndexOf(const std::string& name) const {
    auto it = std::find(IcTester.typeNames.begin(), IcTester.typeNames.end(), name);
    return it == IcTester.typeNames.end() ? -1 : int(it - IcTester.typeNames.begin());
  }
  std::string TestType(const std::string& name) {
    IcSelectType(IndexOf(name));
    IcTestSelected();
    return IcTester.message;
  }

  // The reference below is bound to a member of this object, so scope must stay declared before
  // it.
  SimLinkScope scope;
  SimProgrammer& sim = scope.sim;

 private:
  TempFolder folder_;
  std::string savedFolder_;
};

// Models written from the data sheets and vectors written from the same data
// sheets must agree: each good chip passes its type and is found by Search, and
// with any output stuck at either level it fails.
TEST_F(IcTesterTest, ShippedLibrariesAgreeWithTheChipModels) {
  // Collects the types from all three series. The comparison at the end works in both directions:
  // a library type without a model fails, and so does a model that no library covers.
  std::set<std::string> libraryTypes;
  for (int series = 0; series < 3; ++series) {
    Open(series);
    ASSERT_FALSE(IcTester.typeNames.empty()) << kIcLibraryFiles[series];
    const Names names = IcTester.typeNames;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      libraryTypes.insert(ModelName(name));
      auto chip = Insert(ModelName(name));
      if (!chip) continue;
      EXPECT_EQ(TestType(name), "OK!");
      IcSearch();
      // Looks for the name among the hits and does not demand a single hit, because types with the
      // same logic are found together.
      EXPECT_NE(std::find(IcTester.hits.begin(), IcTester.hits.end(), name), IcTester.hits.end());
      // A stuck output is noticed only if some vector expects the opposite level there, so this
      // also proves that the vectors drive each output both ways. A 7400 has four outputs and so
      // gets eight failing runs.
      for (int pin : chip->outputPins()) {
        for (int level : {0, 1}) {
          chip->StickOutput(pin, level);
          EXPECT_EQ(TestType(name), "Битая!") << "pin " << pin << " stuck at " << level;
        }
      }
      chip->StickOutput(0, 0);
    }
  }
  const Names models = LogicChipTypes();
  EXPECT_EQ(libraryTypes, std::set<std::string>(models.begin(), models.end()));
  EXPECT_TRUE(sim.errors.empty());
}

TEST_F(IcTesterTest, FindsPassesAndFailsA7400) {
  auto chip = Insert("7400");
  Open(0);
  IcSearch();
  EXPECT_EQ(IcTester.hits, (Names{"74xx00"}));
  EXPECT_EQ(IcTester.message, "Найдено одно устройство.");
  EXPECT_EQ(IcTester.number, "74xx00");
  EXPECT_EQ(IcTester.selected, IndexOf("74xx00"));  // Test now runs what the search found

  scope.ui.beeps.clear();
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "OK!");
  IcTestSelected();  // the image the first pass touched gives the same answer
  EXPECT_EQ(IcTester.message, "OK!");
  EXPECT_EQ(scope.ui.beeps, (std::vector<unsigned>{kBeepOk, kBeepOk}));

  // Pin 11 is expected low only by the last vector, 11L11LG L11L11V, so that vector alone catches
  // this fault.
  chip->StickOutput(11, 1);  // gate 4 dead
  scope.ui.beeps.clear();
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "Битая!");
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "Битая!");
  EXPECT_TRUE(scope.ui.beeps.empty());
  IcSearch();
  EXPECT_EQ(IcTester.message, "Не найдено!");
  EXPECT_TRUE(IcTester.hits.empty());
  EXPECT_EQ(IcTester.number, " ");
  LanguageFlag = 1;
  IcSearch();
  EXPECT_EQ(IcTester.message, "没有找到!");
  LanguageFlag = 0;
  // Afterwards the socket is left without VCC and with every pin high.
  EXPECT_FALSE(sim.Powered(27));
  // A 14-pin chip occupies socket pins 14 to 27, so this is the chip's pin 1 and the pin 27
  // checked above is its supply pin.
  EXPECT_EQ(sim.pins[14].driven, 1);
}

TEST_F(IcTesterTest, WorksWithTheBuiltInPinMapOfNewerFirmware) {
  scope.Assume(3000, "6.00");
  Insert("4011");
  Open(1);
  EXPECT_EQ(sim.ConfigurationName(), "ictest");
  EXPECT_EQ(TestType("4011"), "OK!");
}

// Detection leaves the programmer in pin-test mode, which a pin map does not
// end: the tester ends it, or no vector would reach the chip.
TEST_F(IcTesterTest, TestsAChipRightAfterDetectionOnNewerFirmware) {
  // Uses real detection in place of Assume, because the mode under test is what detection leaves
  // behind.
  sim.SetIdentity(3000, "6.00");
  ASSERT_TRUE(scope.Detect());
  Insert("7400");
  Open(0);
  EXPECT_EQ(TestType("74xx00"), "OK!");
}

TEST_F(IcTesterTest, SupplyChoiceReachesTheChip) {
  const struct {
    const char* type;
    int series;
    const char* name;
    int supply;
    const char* result;
  } cases[] = {
      {"7400", 0, "74xx00", 0, "OK!"},   {"7400", 0, "74xx00", 1, "Битая!"},  // TTL wants 4.5 V
      {"4001", 1, "4001", 2, "OK!"},     {"4001", 1, "4001", 3, "Битая!"},    // CMOS works from 3 V
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " supply " + std::to_string(c.supply));
    Insert(c.type);
    Open(c.series);
    IcTester.supply = c.supply;
    EXPECT_EQ(TestType(c.name), c.result);
    // The voltage setting outlasts the test, whatever the verdict, although the socket pin itself
    // is no longer powered; closing the tester brings the setting to 0.
    EXPECT_EQ(sim.vccMv, kIcSupplyMv[c.supply]);
  }
}

TEST_F(IcTesterTest, VccPinComesFromTheFirstVectorsPair) {
  const struct {
    uint8_t b1, b2;
    // The ground pin of the chip sits on socket pin 20, so the supply pin is 20 plus half the pin
    // count: 14 pins give 27, 16 give 28, 20 give 30 and 24 give 32. Zero means that the bytes
    // match no known pair.
    int pin;
  } cases[] = {{0x20, 0x40, 27}, {0x20, 0x80, 28}, {0x22, 0x00, 30}, {0x00, 0x24, 32}, {0x22, 0x40, 0}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(IcVccPinOf(c.b1, c.b2), c.pin);

  Insert("74245");
  Open(0);
  // Stops the test if the type is missing; otherwise -1 cast to size_t would index far outside the
  // list.
  ASSERT_GE(IndexOf("74xx245"), 0);
  EXPECT_EQ(IcTester.types[size_t(IndexOf("74xx245"))].vccPin, 30);
  sim.ClearRecord();
  EXPECT_EQ(TestType("74xx245"), "OK!");
  // 0x1E is 30, the supply pin worked out for this 20-pin chip. The record was cleared just
  // before, so the line comes from this run.
  EXPECT_FALSE(sim.TraceWith("param 0x15 = 0x1E").empty());
}

// The tester's re-packing and the simulated configuration's port pins place
// every library bit on the socket pin the libraries are written for.
TEST_F(IcTesterTest, RepackedBitsLandOnTheSocketPinsTheLibrariesMean) {
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE("library bit " + std::to_string(k));
    uint32_t word = uint32_t(1) << k;
    // Bytes 3 to 5 hold the driven bits and 6 to 8 the expected ones, high byte first. Library bit
    // 10, for example, starts as 0x04 in bytes 4 and 7.
    uint8_t v[kIcVectorBytes] = {0, 0, 0, uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word),
                                 uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    RepackIcVector(v);
    EXPECT_TRUE(std::equal(v + 3, v + 6, v + 6));  // drive and expect move alike
    std::vector<int> pins;
    // After re-packing the order is reversed: port 1 is in byte 5, port 2 in byte 4 and port 3 in
    // byte 3. Index 0 is a filler so that ports count from 1.
    const uint8_t ports[4] = {0, v[5], v[4], v[3]};
    for (int port = 1; port <= 3; ++port) {
      for (int bit = 0; bit < 8; ++bit) {
        if (ports[port] >> bit & 1) pins.push_back(IcTestSocketPin(port, bit));
      }
    }
    if (IcLibraryBitSocketPin(k) == 20) {
      EXPECT_TRUE(pins.empty());  // the ground pin is not the tester's
    } else {
      // Comparing the whole list also catches a bit that is lost or lands on two pins.
      EXPECT_EQ(pins, std::vector<int>{IcLibraryBitSocketPin(k)});
    }
  }
}

TEST_F(IcTesterTest, MalformedOrMissingLibraryKeepsTheLoadedOne) {
  // One type takes a 7-byte header, four vectors of 9 bytes and the end mark, 44 bytes in all.
  // That is why a record added in place of the end mark is reported at offset 43.
  const std::string good = Compile(Type("00", k7400));
  std::string tooManyTypes;
  // The <= makes one type more than the limit. At 7 bytes each, 1001 empty records take 7007
  // bytes, well below the size limit, so the type count is what gets refused.
  for (size_t i = 0; i <= kIcMaxTypes; ++i) tooManyTypes += std::string("1\0\0\0\0\0\0", 7);
  // The header announces three vectors, and 0x40 opening the second marks it as a repeat. Only one
  // vector stands before it, while a repeat replays two.
  const std::string earlyRepeat = std::string("74\0\0\0\3\0", 7) + std::string(9, '\0') +
                                  std::string("\x40\0\0\0\0\3\0\0\0", 9) + std::string(9, '\0') + "E";
  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // "" : a missing file
  } cases[] = {
      {"no end mark", good.substr(0, good.size() - 1), "В TEST.LIB нет конечной записи 'E'!"},
      {"larger than 30000 bytes", std::string(kIcLibraryMaxBytes + 1, '0'), "Файл TEST.LIB больше 30000 байт!"},
      {"more than 1000 types", tooManyTypes + "E", "В TEST.LIB больше 1000 типов!"},
      {"vectors run past the end", good.substr(0, 7 + 9) + "E",
       "Запись по смещению 0 в TEST.LIB выходит за конец файла!"},
      {"header runs past the end", good.substr(0, good.size() - 1) + "00\0", 
       "Запись по смещению 43 в TEST.LIB выходит за конец файла!"},
      {"no type number", std::string("xx\0\0\0\0\0E", 8), "Запись по смещению 0 в TEST.LIB без номера типа!"},
      {"repeat at vector 1", earlyRepeat, "В TEST.LIB у типа 74xx74 повтор без двух векторов перед ним!"},
      {"empty file", "", "В TEST.LIB нет конечной записи 'E'!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a freshly loaded two-type library under another file name, so any
    // trace of the rejected file would show in the list.
    ASSERT_TRUE(LoadBytes(Compile(Type("00", k7400) + Type("04", k7404)), "GOOD.LIB"));
    IcTester.message.clear();
    EXPECT_FALSE(LoadBytes(c.bytes));
    EXPECT_EQ(IcTester.message, c.message);
    EXPECT_EQ(IcTester.typeNames, (Names{"74xx00", "74xx04"}));
    EXPECT_EQ(IcTester.types.size(), 2u);
  }
  EXPECT_FALSE(LoadIcLibrary("NOSUCH.LIB"));
  EXPECT_EQ(IcTester.message, "Нет библиотечного файла!");
  EXPECT_EQ(IcTester.typeNames, (Names{"74xx00", "74xx04"}));

  LanguageFlag = 1;
  EXPECT_FALSE(LoadBytes(good.substr(0, good.size() - 1)));
  EXPECT_EQ(IcTester.message, "TEST.LIB缺少结束记录'E'!");
}

TEST_F(IcTesterTest, TypeWithoutVectorsIsListedAndFailsEveryTest) {
  Insert("7400");
  PrepareIcTester();
  const std::string empty("01\0\0\0\0\0", 7);
  // The type without vectors stands once before another type and once at the very end, where no
  // record follows whose offset it could take.
  ASSERT_TRUE(LoadBytes(Records(Type("00", k7400)) + empty + Records(Type("02", k7400)) + empty + "E"));
  EXPECT_EQ(IcTester.typeNames, (Names{"74xx00", "74xx01", "74xx02", "74xx01"}));
  EXPECT_EQ(IcTester.types[1].offset, IcTester.types[2].offset);  // takes the next type's record
  EXPECT_EQ(IcTester.types[3].vectorCount, 0);

  EXPECT_EQ(TestType("74xx00"), "OK!");
  // Selected by row because 74xx01 is listed twice. This row shares its offset with 74xx02, whose
  // vectors the inserted chip passes, and must still be reported as bad.
  IcSelectType(1);
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "Битая!");
  IcSelectType(3);
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "Битая!");
  IcSearch();
  EXPECT_EQ(IcTester.hits, (Names{"74xx00", "74xx02"}));
  EXPECT_EQ(IcTester.message, "Найдено 2 ИМС подобной логики.");
}

TEST_F(IcTesterTest, SearchReachesTheLastTypesOfALibrary) {
  Insert("7400");
  PrepareIcTester();
  ASSERT_TRUE(LoadBytes(Compile(Type("01", k7404) + Type("02", k7404) + Type("03", k7404) + Type("04", k7400) +
                                Type("05", k7400))));
  IcSearch();
  EXPECT_EQ(IcTester.hits, (Names{"74xx04", "74xx05"}));
  EXPECT_EQ(IcTester.number, "74xx04");
}

TEST_F(IcTesterTest, RepeatReplaysTheTwoVectorsBeforeItWithoutComparing) {
  Insert("7400");
  PrepareIcTester();
  ASSERT_TRUE(LoadBytes(Compile(Type("00", k7400) + "repeat 3\n")));
  // Skips the 7-byte header and the 9-byte vectors before the wanted one; byte 5 of a vector is
  // what port 1 gets.
  const uint8_t first = IcTester.library[7 + 9 * 0 + 5];  // port 1 of vectors 0, 1, 2 and 3
  const uint8_t second = IcTester.library[7 + 9 * 1 + 5];
  const uint8_t third = IcTester.library[7 + 9 * 2 + 5];
  const uint8_t fourth = IcTester.library[7 + 9 * 3 + 5];
  sim.ClearRecord();
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "OK!");

  // Port 1 as each latch drove it, and the number of read-backs.
  std::vector<uint8_t> latched;
  uint8_t port1 = 0;
  // Replays the trace: the latest port 1 value is remembered and recorded at each latch, so a port
  // left unwritten between two latches still counts with its old value.
  for (const std::string& line : sim.trace) {
    if (line.rfind("port 1 = ", 0) == 0) port1 = uint8_t(std::stoi(line.substr(9), nullptr, 16));
    if (line == "register 0x15 = 0xFF") latched.push_back(port1);
  }
  // Four vectors once, then the last two three times over, make 4 + 3 * 2 = 10 latches.
  EXPECT_EQ(latched, (std::vector<uint8_t>{first, second, third, fourth, third, fourth, third, fourth, third, fourth}));
  // What the replayed vectors read back does not count: the 4520's library
  // replays clock pulses whose own expected counts are long past.
}

TEST_F(IcTesterTest, EmptyLibraryHasNothingToTestOrFind) {
  PrepareIcTester();
  // A lone end mark is a valid library with no types, unlike a file of zero bytes, which is
  // refused for lacking the mark.
  ASSERT_TRUE(LoadBytes("E"));
  EXPECT_TRUE(IcTester.typeNames.empty());
  sim.ClearRecord();
  IcTestSelected();
  EXPECT_EQ(IcTester.message, "В библиотеке нет типов!");
  // The test must give up before anything is sent to the programmer.
  EXPECT_TRUE(sim.writes.empty());
  IcSearch();
  EXPECT_EQ(IcTester.message, "Не найдено!");
}

TEST_F(IcTesterTest, OnlyProgrammersAbove853TestChips) {
  scope.Assume(853, "5.00");
  EXPECT_FALSE(IcTesterAvailable());
  EXPECT_EQ(scope.ui.messages, (Names{"В этом режиме устройства не проверяются!"}));
  scope.Assume(2006, "4.00");
  EXPECT_TRUE(IcTesterAvailable());
  // Still the one message from the refused 853: an accepted model adds none.
  EXPECT_EQ(scope.ui.messages.size(), 1u);
}

TEST_F(IcTesterTest, PreparingPicksTheSeriesOfChipIndexOrThe74Series) {
  // An index of 1 or 2 selects that series; -1 and 7 lie outside the series and fall back to 0.
  const struct {
    int32_t chipIndex;
    int series;
    const char* first;
  } cases[] = {{1, 1, "4001"}, {2, 2, "4520"}, {-1, 0, "74xx00"}, {7, 0, "74xx00"}};
  for (const auto& c : cases) {
    ChipIndex = c.chipIndex;
    PrepareIcTester();
    EXPECT_EQ(IcTester.series, c.series);
    ASSERT_FALSE(IcTester.typeNames.empty());
    EXPECT_EQ(IcTester.typeNames[0], c.first);
    EXPECT_EQ(IcTester.number, c.first);
  }
  EXPECT_EQ(sim.ConfigurationName(), "ictest");
  IcTesterClosed();
  EXPECT_EQ(sim.vccMv, 0);
  EXPECT_EQ(sim.vppMv, 0);
}

// The libraries we ship are what their sources compile to.
TEST(IcLibraries, ShippedFilesMatchTheirSources) {
  for (const char* library : kIcLibraryFiles) {
    SCOPED_TRACE(library);
    std::string stem = std::string(library).substr(0, std::string(library).find('.'));
    std::ifstream source(kData + "ic_tester/" + stem + ".src", std::ios::binary);
    ASSERT_TRUE(source);
    IcLibraryBuild build = CompileIcLibrary(source);
    ASSERT_EQ(build.error, "");
    std::ifstream shipped(kData + library, std::ios::binary);
    // A library that cannot be opened reads as no bytes and so fails the comparison. The extra
    // parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(shipped)), {});
    EXPECT_EQ(bytes, build.bytes) << "run scripts/ic-libraries";
  }
}

TEST(IcLibraries, SourceMistakesAreNamedWithTheirLine) {
  // Lines count from 1, and the space inside a vector is not a symbol. With 18 pins the supply
  // would fall on socket pin 20 + 9 = 29, for which no pair exists.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"test 00H00HG H00H00V\n", "line 1: 'test' outside a type"},
      {"type 7a pins 14\n", "line 1: type number '7a' is not 1 to 5 digits"},
      {"type 00 pins 15\n", "line 1: pin count must be even, 14 to 24"},
      {"type 00 pins 18\n", "line 1: no VCC pair for socket pin 29"},
      {"type 00 pins 14\ntest 00H00HG H00H00\n", "line 2: vector has 13 symbols, the type 14 pins"},
      {"type 00 pins 14\ntest 00H00H0 H00H00V\n", "line 2: 'G' belongs on pin 7 only"},
      {"type 00 pins 14\ntest 00H00HG H00H0VV\n", "line 2: 'V' belongs on pin 14 only"},
      {"type 00 pins 14\ntest 00X00HG H00H00V\n", "line 2: 'X' only in apply vectors"},
      {"type 00 pins 14\ntest 00Q00HG H00H00V\n", "line 2: unknown symbol 'Q'"},
      {"type 00 pins 14\ntest 00H00HG H00H00V\nrepeat 2\n", "line 3: repeat needs two vectors before it"},
      {"type 00 pins 14\ntest 00H00HG H00H00V\ntest 00H00HG H00H00V\nrepeat 2\nrepeat 2\n",
       "line 5: repeat would replay a repeat"},
      {"type 00 pins 14\ntest 00H00HG H00H00V\ntest 00H00HG H00H00V\nrepeat 0\n",
       "line 4: repeat count must be 1 to 65535"},
      {"type 00 pins 14\ntype 02 pins 14\n", "line 2: type 00 has no vectors"},
      {"type 00 pins 14\nverify 1\n", "line 2: unknown keyword 'verify'"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(CompileIcLibrary(in).error, c.error) << c.text;
  }
}

}  // namespace
