// Every device list the build makes: each line reaches the readers whole and
// parses, its family key is registered, and where the module is built, the
// module has the line's variant and reads the line's parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/list_check.h"
#include "catalogue/list_source.h"
#include "catalogue/registry.h"

namespace {

namespace fs = std::filesystem;

// Asks for the name under both variants, since variant 1 brings in the isp list that no model here
// gets with variant 0. Many pairs share a file, and the set folds the 34 answers into 13 names.
// Model 0 stands for the models without a list of their own.
std::set<std::string> ModelListNames() {
  const int32_t models[] = {0,    81,   82,   159,  853,  2004, 2005, 2006, 2007,
                            2008, 2009, 2011, 2048, 2049, 3000, 3100, 3200};
  std::set<std::string> names;
  for (int32_t model : models)
    for (int32_t variant : {0, 1}) names.insert(DeviceListFileName(model, variant));
  return names;
}

// The comparison goes through std::string, so it is by content and not by pointer.
bool KnownCode(const std::string& code) {
  for (const char* c : CategoryCodes)
    if (code == c) return true;
  return false;
}

// Comparing whole sets fails both for a model whose list was not made and for a stray list left in
// the folder.
TEST(DeviceListsCheck, EveryModelHasItsListAndNoOtherListIsMade) {
  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(QUOLVENDER_PROGRAM_FOLDER)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("device") && name.ends_with(".lst")) made.insert(name);
  }
  EXPECT_EQ(made, ModelListNames());
  // The equality above would still hold if a name vanished from both sides; the fixed count
  // notices that.
  EXPECT_EQ(made.size(), 13u);
}

// Each list is read twice: first as raw bytes, because the reader drops and cuts without telling,
// then through the reader to check what each kept line means. An ASSERT that fails ends the whole
// test, so the lists after it stay unchecked in that run.
TEST(DeviceListsCheck, EveryLineOfEveryListIsSound) {
  for (const auto& name : ModelListNames()) {
    SCOPED_TRACE(name);
    std::string path = std::string(QUOLVENDER_PROGRAM_FOLDER) + name;

    // Nothing may be cut or continued by the readers.
    std::ifstream raw(path, std::ios::binary);
    ASSERT_TRUE(raw) << path;
    int number = 0;
    for (std::string line; std::getline(raw, line);) {
      ++number;
      EXPECT_LE(line.size(), kListLineLimit) << "line " << number;
      // Lines are split at the newline only, in binary mode, so a CR left at the end of a line
      // fails here too.
      for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "line " << number;
    }

    EXPECT_TRUE(OpenDeviceListFile(path).marked) << "the list ends with its end mark";
    auto lines = ReadDeviceListFile(path);
    ASSERT_TRUE(lines.has_value());
    std::set<std::string> codes;
    size_t roots = 0;
    // The index counts the lines the reader kept, so comments do not use up the 20 places for
    // roots.
    for (size_t i = 0; i < lines->size(); ++i) {
      const std::string& line = (*lines)[i];
      SCOPED_TRACE(line);
      switch (KindOfLine(line)) {
        case ListLineKind::CategoryRoot:
          ++roots;
          EXPECT_LT(i, 20u) << "the tree looks for roots among the first 20 lines";
          EXPECT_LE(line.size() - 2, 30u) << "the tree shows 30 characters of a root";
          EXPECT_TRUE(KnownCode(line.substr(2, 3)) || line.substr(2, 3) == "ALL");
          // Codes are collected as the roots go by, so a maker or device must come after the root
          // of its category and not merely share a list with it.
          codes.insert(line.substr(2, 3));
          break;
        case ListLineKind::MakerHeader:
          EXPECT_TRUE(codes.count(line.substr(1, 3))) << "a maker of a category without a root";
          EXPECT_TRUE(line.size() > 5 && line[4] == '-');
          EXPECT_LE(line.size() - 5, 30u) << "the tree shows 30 characters of a maker";
          break;
        case ListLineKind::Device: {
          auto device = ParseListedDevice(line);
          ASSERT_TRUE(device.has_value());
          EXPECT_TRUE(codes.count(device->category)) << "a device of a category without a root";
          EXPECT_FALSE(device->name.empty());
          // Compared with an empty vector instead of testing for emptiness, so that a failure
          // prints the problems found.
          EXPECT_EQ(CheckDeviceTail(device->tail, FindFamily), std::vector<std::string>{});
          break;
        }
      }
    }
    // A list without a root would show no category, and a list of no lines would pass the loop
    // above untested.
    EXPECT_GT(roots, 0u);
  }
}

// Builds the lists again from the source and compares them byte for byte with the files in the
// program folder, which catches files made from an older source. A file that cannot be opened
// reads as empty and differs from its text.
TEST(DeviceListsCheck, TheBuiltListsAreTheSourcesLists) {
  std::ifstream source(std::string(QUOLVENDER_DATA) + "/devices.src");
  DeviceLists lists = BuildDeviceLists(source);
  EXPECT_EQ(lists.errors, std::vector<std::string>{});
  for (const auto& [name, text] : lists.files) {
    std::ifstream made(std::string(QUOLVENDER_PROGRAM_FOLDER) + name, std::ios::binary);
    // The parentheses around the first iterator keep the line from being read as the declaration
    // of a function.
    std::string content((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, text) << name;
  }
}

// The check itself, against a module that reads four keys (len= required) and has rows 1 to 4.
TEST(DeviceListsCheck, CheckFindsWhatIsWrongWithALine) {
  // The last two numbers of a row are the least and greatest value allowed, and the flag marks a
  // key that must be given. The tables are static so that the lambda below can use the records
  // without capturing them.
  static const DeviceKey keys[] = {{"vcc=", KeyKind::kVoltage, 5000, 1800, 5500, false},
                                   {"cfg=", KeyKind::kVariant, 0, 0, 3, false},
                                   {"ms=", KeyKind::kVariant, 0, -5, 5, false},
                                   {"len=", KeyKind::kSize, 0, 1, 0x10000, true}};
  static const FamilyFacts facts{1, 4, keys};
  // The entry only has to be there: the check looks at whether it is null and does not call it.
  static const FamilyRecord built{"AT89X8252", [](int32_t, uint8_t*, int32_t*, const char**) -> int32_t { return 0; },
                                  &facts};
  // A key of the table whose module is not built: only the grammar is checked.
  static const FamilyRecord unbuilt{"UNBUILT", nullptr, nullptr};
  // Keys other than the two made up here go on to the real table, so NOPE is refused by the same
  // lookup the lists use.
  FamilyLookup find = [](std::string_view key) -> const FamilyRecord* {
    if (key == "UNBUILT") return &unbuilt;
    return key == "AT89X8252" ? &built : FindFamily(key);
  };
  struct Case {
    const char* tail;
    const char* problem;  // nullptr: none
  };
  const Case cases[] = {
      {"AT89X8252 2 #1E 72 FF 00 vcc=3300 cfg=1 len=4096", nullptr},
      {"AT89X8252 4 ms=-2 len=0x1000 adp=Adapter 44 TSOP", nullptr},
      {"ICTEST 0", nullptr},
      {"UNBUILT 99 len=5 cfg=0x1F", nullptr},  // no module yet: the grammar only
      {"UNBUILT 99 len=5z", "the value of len= is no number"},
      {"AT89X8252 5 len=1", "has no row in the chip table"},
      {"AT89X8252 0 len=1", "has no row in the chip table"},
      {"AT89X8252 2 len=4 ee=4", "ee= is not read by the module"},
      {"AT89X8252 2 len=4 ems=20", "ms= would be found inside another word"},
      {"AT89X8252 2 vcc=3300", "len= is missing, and the module requires it"},
      {"AT89X8252 2 len=4 vcc=33000", "vcc=33000 is outside what the module serves (1800..5500)"},
      {"AT89X8252 2 len=4 vcc=-100", "vcc=-100 is outside what the module serves"},
      {"AT89X8252 2 len=0", "len=0 is outside what the module serves (1..65536)"},
      {"AT89X8252 2 len=4 cfg=0x4", "cfg=0x4 is outside what the module serves (0..3)"},
      {"NOPE 1", "unknown family key NOPE"},
      {"AT89X8252", "no blank after the family key"},
      {"AT89X8252 x", "the variant is no number"},
      {"AT89X8252 2 #1E 72", "identification bytes"},
      {"AT89X8252 2 #1E-72-FF-00", "identification bytes"},
      {"AT89X8252 2 vcc=3.3", "the value of vcc= is no number"},
      {"AT89X8252 2 cfg=0xG", "the value of cfg= is no number"},
      {"AT89X8252 2 vcc=3300 vcc=5000", "vcc= given twice"},
      {"AT89X8252 2 foo=1", "unknown parameter foo="},
      {"AT89X8252 2 vcc", "parameter vcc has no value"},
      {"AT89X8252 2 adp=Adapter 44 TSOP-48", "adapter caption longer than 15"},
      {"AT89X8252 2 adp=SOIC8 vcc=3300", "a parameter after adp="},  // the label would show it
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems = CheckDeviceTail(c.tail, find);
    if (c.problem == nullptr) {
      EXPECT_EQ(problems, std::vector<std::string>{}) << c.tail;
      continue;
    }
    bool found = false;
    // One matching problem is enough, because a faulty tail often has more: "AT89X8252 2 vcc=3.3"
    // also lacks the required len=. Sound tails are held to no problems at all.
    for (const auto& p : problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.tail << " should report: " << c.problem;
  }
}

}  // namespace
