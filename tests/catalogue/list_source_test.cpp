/*
 * Feeds small list sources held in strings to BuildDeviceLists and checks both outcomes. A good
 * source must give each declared list its own lines in order, read back through ReadDeviceList and
 * closed by an end mark. A faulty one must leave an error that names the line or list at fault.
 */
#include "catalogue/list_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "catalogue/device_list.h"

namespace {

DeviceLists Build(const std::string& source) {
  std::istringstream in(source);
  return BuildDeviceLists(in);
}

// Keyed by file name, so the order of lists.files is lost here. A list that was not built reads as
// an empty vector through operator[] and fails the comparison.
std::map<std::string, std::vector<std::string>> ReadBack(const DeviceLists& lists) {
  std::map<std::string, std::vector<std::string>> lines;
  for (const auto& [name, text] : lists.files) {
    std::istringstream in(text);
    lines[name] = ReadDeviceList(in);
  }
  return lines;
}

// The $#SER root comes late in the source yet must stand before #MPU-ATMEL in a.lst. The P89C51 2
// line sits under "@only a.lst c.lst": b.lst misses it though it carries MPU, and c.lst misses it
// because it carries only ISP. The bare @only lifts the limit for what follows.
TEST(ListSourceTest, EachListGetsItsRootsFirstThenItsCategoriesLines) {
  DeviceLists lists = Build(
      "; note\n"
      "@list a.lst ALL MPU SER\n"
      "@list b.lst MPU\n"
      "@list c.lst ISP\n"
      "\n"
      "$#ALL All devices\n"
      "$#MPU Microcontrollers\n"
      "#MPU-ATMEL\n"
      "MPU ATMEL AT89C51,P89C51 1\n"
      "@only a.lst c.lst\n"
      "MPU ATMEL AT89C52,P89C51 2\r\n"
      "@only\n"
      "$#ISP In-circuit\n"
      "$#SER Serial\n"
      "#SER-ATMEL\n"
      "SER ATMEL AT24C02,P24 2\n"
      "#ISP-ATMEL\n"
      "ISP ATMEL AT89S52,AT89S52ISP 1\n");
  ASSERT_EQ(lists.errors, std::vector<std::string>{});
  auto lines = ReadBack(lists);
  EXPECT_EQ(lines["a.lst"],
            (std::vector<std::string>{"$#ALL All devices", "$#MPU Microcontrollers", "$#SER Serial", "#MPU-ATMEL",
                                      "MPU ATMEL AT89C51,P89C51 1", "MPU ATMEL AT89C52,P89C51 2", "#SER-ATMEL",
                                      "SER ATMEL AT24C02,P24 2"}));
  EXPECT_EQ(lines["b.lst"],
            (std::vector<std::string>{"$#MPU Microcontrollers", "#MPU-ATMEL", "MPU ATMEL AT89C51,P89C51 1"}));
  EXPECT_EQ(lines["c.lst"],
            (std::vector<std::string>{"$#ISP In-circuit", "#ISP-ATMEL", "ISP ATMEL AT89S52,AT89S52ISP 1"}));
  // Checked on the vector itself, since the map from ReadBack sorts by name.
  EXPECT_EQ(lists.files[0].first, "a.lst");

  // Each list ends with the mark by which the readers know it whole.
  for (const auto& [name, text] : lists.files) {
    SCOPED_TRACE(name);
    std::istringstream in(text);
    EXPECT_TRUE(ReadCheckedDeviceList(in).marked);
    // The count takes in the mark's own line, hence the - 1: a text of four lines, mark included,
    // must end with the mark for 3. The leading "\n" makes the mark stand on a line of its own.
    EXPECT_TRUE(text.ends_with("\n" + DeviceListEndMark(size_t(std::count(text.begin(), text.end(), '\n')) - 1) + "\n"));
  }
}

TEST(ListSourceTest, ReportsEveryLineTheReadersWouldNotTakeWhole) {
  const std::string head = "@list a.lst MPU\n$#MPU Microcontrollers\n#MPU-ATMEL\n";
  struct Case {
    std::string source;
    const char* error;
  };
  // Faults of a whole list or source, as in the last two cases, carry no line number.
  const Case cases[] = {
      {head + "@list b.lst MPU\n", "line 4: @list after the first list line"},
      {"@list a.lst MPU XYZ\n", "line 1: unknown category code XYZ"},
      {"@list a.lst MPU\n@list a.lst SER\n", "line 2: list a.lst declared twice"},
      {head + "@only z.lst\n", "line 4: @only names an undeclared list z.lst"},
      {head + "@lists\n", "line 4: unknown directive @lists"},
      {head + "MPU ATMEL AT89C51\xD0\x9A,P89C51 1\n", "line 4: the line holds a byte outside printable ASCII"},
      {head + "MPU ATMEL X,P27 1 " + std::string(kListLineLimit, 'a') + "\n", "line 4: the line is longer than 499"},
      {head + "-MPU ATMEL X,P27 1\n", "line 4: the line would be read as a comment"},
      {head + "$#XYZ Other\n", "line 4: root of unknown category XYZ"},
      {head + "#MPUATMEL\n", "line 4: a maker header reads #CODE-Maker"},
      {head + "XYZ ATMEL X,P27 1\n", "line 4: device line of unknown category XYZ"},
      {head + "MPU ATMEL AT89C51\n", "line 4: a device line reads"},
      {head + "MPU ATMEL AT89C51,P89C51\n", "line 4: no blank after the family key"},
      {head + "MPU PHILIPS P89C51,P89C51 1\n", "line 4: device line of MPU PHILIPS not under the header #MPU-PHILIPS"},
      {"@list a.lst MPU\n#MPU-ATMEL\n", "a.lst: 0 category roots"},
      {"$#MPU Microcontrollers\n", "no @list declares a list file"},
  };
  for (const auto& c : cases) {
    DeviceLists lists = Build(c.source);
    bool found = false;
    // A prefix match on any one error is enough, so a case may raise further errors and the
    // wording after the prefix is free.
    for (const auto& e : lists.errors) found = found || e.starts_with(c.error);
    EXPECT_TRUE(found) << c.source << "\nwanted: " << c.error;
  }
}

}  // namespace
