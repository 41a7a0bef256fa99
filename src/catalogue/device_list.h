// The device list files beside the program and the device line chosen from them:
// which file a programmer model reads, how its lines are read, and the lookups
// modules make in the chosen line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/chosen_device.h"
#include "platform/whole_file.h"

// File name of the device list for a programmer model and list variant.
const char* DeviceListFileName(int32_t model, int32_t variant);
// ProgramFolder + that name.
std::string DeviceListPath(int32_t model, int32_t variant);

// Longest line of a list file; our authored lists keep to it. The reader takes
// longer lines whole.
constexpr size_t kListLineLimit = 499;

// The lines of a list that are not comments, each cut at its first byte outside
// 0x20..0x7F. Comments begin with '/', '-', a blank, a control byte or a byte of
// 0x80 and above.
std::vector<std::string> ReadDeviceList(std::istream& in);

// The last line of every list the list tool writes: a comment that counts the
// lines above it. A list that ends otherwise was cut short, or edited by hand.
std::string DeviceListEndMark(size_t linesAbove);

// A list as read, and what was wrong with it.
struct DeviceListFile {
  enum Status { kRead, kCannotOpen, kNotAFile, kBinary, kEmpty };
  Status status = kRead;
  bool marked = false;  // it ends with its end mark
  int error = 0;        // the system's reason when it cannot be opened or read
  std::vector<std::string> lines;  // as ReadDeviceList gives them
  FileKind kind = FileKind::kFile;  // what stands there, for kNotAFile
};
// kBinary: it holds a NUL byte; kEmpty: it has no line but comments.
DeviceListFile ReadCheckedDeviceList(std::istream& in);
// The same from a file; kCannotOpen with the reason when it cannot be opened or
// read, kNotAFile for a folder, a pipe or anything else that is no regular file
// (nor a link to one), which is never opened.
DeviceListFile OpenDeviceListFile(const std::string& path);
// Whether a list read is to be used, after saying what is wrong with it, naming
// its file: no file, a binary or an empty list is refused with a message; a
// list without its end mark is taken with a warning in the log. A file that
// cannot be opened is refused without a word: each caller says it in its own.
bool TakeDeviceList(const DeviceListFile& list, const std::string& path);
// A list file read, checked and reported ("Не найден .lst файл!" with the file
// and the reason when it cannot be opened); nothing when it is refused.
std::optional<std::vector<std::string>> ReadDeviceListFile(const std::string& path);

enum class ListLineKind {
  CategoryRoot,  // "$#" and the category code with its caption
  MakerHeader,   // '#', the category code, '-', the maker
  Device,        // category code, maker, shown name, ',' and the device line
};
ListLineKind KindOfLine(std::string_view line);

// The eight category codes, in the order of the list dialog's buttons.
extern const char* const CategoryCodes[8];

struct ListedDevice {
  std::string category;  // columns 1 to 3
  std::string maker;     // from column 5 to the next blank
  std::string name;      // after that blank, up to the first ','
  std::string tail;      // after the first ',': the device line proper
};
// A device line split into its parts; nothing when it has no maker blank or no ','.
std::optional<ListedDevice> ParseListedDevice(std::string_view line);

// The number after `key` in DeviceLine: the first '=' at or after the key's
// first occurrence, then hexadecimal after "0x" (any character before the 'x'),
// else signed decimal. 0 when the key is absent or no number follows.
int32_t DeviceParam(std::string_view key);

// Readers of the numbers in a device line; both stop at the first character that
// does not belong to the number and give 0 when there is none. Leading blanks are
// skipped; a value beyond 32 bits gives the nearest one that fits.
int32_t ReadDecimal(std::string_view text);  // optionally signed
int32_t ReadHex(std::string_view text);      // 0xFFFFFFFF reads as -1

// Position (from 1) of text in DeviceName, case-sensitive; 0 when absent.
int32_t DeviceHasOption(std::string_view text);

// Identification of a byte-wide memory at the lower end of the 40-pin socket
// (ground 20, VCC on the chip's own pin `vccPin`: 32, 34 or 36 for 24, 28 or 32
// pins; 12.5 V on pin 30 = A9), with the memory configuration loaded: logs the
// manufacturer and device bytes and returns byte 0 + 256 x byte 1. The 12.5 V
// goes on only after the chip's supply has been checked; a weak one ends it
// with VPP, then VCC, off, ErrorFlag set and 0 returned. holdHighPin (0: none)
// is held high from before VCC on.
int32_t ReadDeviceIdBytes(int vccPin, int holdHighPin = 0);

// Back to the start-up values (tests): DeviceLine "P89C51 1", no name, ChipIndex
// -1, no identification bytes (expected or read), the ordinary list.
void ResetDeviceListState();
