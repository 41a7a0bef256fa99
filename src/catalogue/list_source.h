// The device lists of every programmer model are made from one authored source.
//
// Source lines:
//   ; text                      a note of the source, not copied
//   @list FILE CODE...          a list file and the category codes it shows
//                               (the eight codes, and ALL for the root that spans them)
//   @only FILE...               the device lines that follow go only to these
//                               lists; "@only" alone: to every list again
//   $#CODE caption              a category root, written first in the lists showing CODE
//   #CODE-Maker                 a maker header, in the lists showing CODE
//   CODE Maker Name,KEY n ...   a device line, in the lists showing CODE; it stands
//                               under the header of its category and maker
// Blank lines are skipped. Every list line must reach the readers whole: printable
// 7-bit ASCII and within the reader's line limit. Each list ends with its end
// mark (DeviceListEndMark), by which the readers know it whole.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

// A device line of the source as the catalogue's documentation shows it.
struct SourceDevice {
  std::string category;            // its code
  std::string maker;
  std::string name;                // as the lists show it
  std::string key;                 // the family key
  std::vector<std::string> lists;  // its "@only" lists; empty: every list showing its category
  std::vector<std::string> notIn;  // the lists showing its category that "@only" leaves out
};

struct DeviceLists {
  std::vector<std::pair<std::string, std::string>> files;       // name, text
  std::vector<std::string> errors;                              // "line N: what"
  std::vector<std::pair<std::string, std::string>> categories;  // code, caption of each root
  std::vector<SourceDevice> devices;                            // in source order
};

DeviceLists BuildDeviceLists(std::istream& source);
