/*
 * Picks the device list file for a programmer model, reads and checks it, and looks up values in
 * the chosen line. OpenDeviceListFile tests what stands at the path and hands the stream to
 * ReadCheckedDeviceList; the resulting status goes to TakeDeviceList, which words the messages and
 * decides. ReadDeviceListFile runs this whole chain. DeviceParam and DeviceHasOption read the
 * shared DeviceLine and DeviceName, so these must be set before a lookup.
 */
#include "catalogue/device_list.h"

#include <cerrno>
#include <fstream>

#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"

const char* const CategoryCodes[8] = {"EPR", "EEP", "MPU", "SER", "PLD", "RAM", "TES", "ISP"};

const char* DeviceListFileName(int32_t model, int32_t variant) {
  // Variant 1 counts from model 3000 up: 3000 then reads device3100isp.lst instead of
  // device3000.lst, while 2049 keeps its own list.
  if (variant == 1 && model > 2999) return "device3100isp.lst";
  switch (model) {
    case 853:
      return "device853.lst";
    case 2004:
    case 2005:
    case 2006:
      return "device77.lst";
    case 2007:
      return "device79.lst";
    case 2008:
      return "device77c.lst";
    case 2009:
      return "device2009.lst";
    case 2011:
      return "device2011.lst";
    case 2048:
      return "device2048.lst";
    case 2049:
      return "device2049.lst";
    case 3000:
      return "device3000.lst";
    case 81:
      return "device81.lst";
    case 82:
      return "device82.lst";
    case 159:
      return "device159isp.lst";
    default:
      return "device77c.lst";  // 3100 and above, and any other
  }
}

std::string DeviceListPath(int32_t model, int32_t variant) {
  return ProgramFolder + DeviceListFileName(model, variant);
}

namespace {

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7F; }

// An empty line counts as a comment, which also makes chunk[0] valid below. An empty line of a
// CRLF file starts with '\r', a control byte, and is skipped too.
bool IsComment(std::string_view chunk) {
  if (chunk.empty()) return true;
  unsigned char first = chunk[0];
  return first == '/' || first == '-' || first == ' ' || !Printable(first);
}

// The cut also removes the '\r' that getline leaves on lines of a CRLF file.
std::string CutAtNonAscii(std::string_view chunk) {
  size_t n = 0;
  while (n < chunk.size() && Printable(chunk[n])) ++n;
  return std::string(chunk.substr(0, n));
}

}  // namespace

std::vector<std::string> ReadDeviceList(std::istream& in) {
  // Lines are taken whole: a hand-edited line past the limit would otherwise be
  // split into a cut device line and a stray line of its tail.
  std::vector<std::string> lines;
  std::string physical;
  while (std::getline(in, physical)) {
    if (!IsComment(physical)) lines.push_back(CutAtNonAscii(physical));
  }
  return lines;
}

std::string DeviceListEndMark(size_t linesAbove) {
  return "// End of the list: " + std::to_string(linesAbove) + " lines above.";
}

// Collects the device lines and, in the same pass, what the checks need: a NUL anywhere, the
// number of physical lines and the last of them.
DeviceListFile ReadCheckedDeviceList(std::istream& in) {
  DeviceListFile list;
  std::string physical;
  std::string last;
  size_t count = 0;
  bool binary = false;
  while (std::getline(in, physical)) {
    if (physical.find('\0') != std::string::npos) binary = true;
    if (!IsComment(physical)) list.lines.push_back(CutAtNonAscii(physical));
    // The end mark is compared as a whole line, so a CRLF file would never match with its '\r'
    // left on.
    if (!physical.empty() && physical.back() == '\r') physical.pop_back();
    last = std::move(physical);
    ++count;
  }
  // Comments count as lines, the mark itself does not: in a file of 10 lines it must say 9. The
  // test for 0 keeps count - 1 from wrapping round.
  list.marked = count > 0 && last == DeviceListEndMark(count - 1);
  // Binary goes before empty, so a file with a NUL and no usable line is reported as binary.
  if (binary) {
    list.status = DeviceListFile::kBinary;
  } else if (list.lines.empty()) {
    list.status = DeviceListFile::kEmpty;
  }
  return list;
}

DeviceListFile OpenDeviceListFile(const std::string& path) {
  DeviceListFile list;
  // Asked before opening, because opening a pipe can block.
  list.kind = KindOfFile(path);
  if (NotAFileText(list.kind) != nullptr) {
    list.status = DeviceListFile::kNotAFile;
    return list;
  }
  // Cleared so that an error left by an earlier call is not reported as this file's reason.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    list = ReadCheckedDeviceList(in);
    // Reaching the end sets eof and fail but not bad; bad means that reading itself broke off.
    if (!in.bad()) return list;
  }
  // Drops the lines read before the failure, so part of a list is never passed on as a whole one.
  list = DeviceListFile{};
  list.status = DeviceListFile::kCannotOpen;
  list.error = errno;
  return list;
}

namespace {

const char kBinaryText[] = "Список устройств не текстовый файл!*器件列表不是文本文件!";
const char kEmptyText[] = "В списке устройств нет ни одной строки!*器件列表是空的!";
const char kUnmarkedText[] =
    "Внимание: список устройств без отметки конца, он мог быть обрезан или изменён:*"
    "注意: 器件列表没有结束标记, 可能不完整或被修改:";

}  // namespace

bool TakeDeviceList(const DeviceListFile& list, const std::string& path) {
  switch (list.status) {
    case DeviceListFile::kCannotOpen:
      return false;
    case DeviceListFile::kNotAFile:
      ShowMsgAbout(NotAFileText(list.kind), path);
      return false;
    case DeviceListFile::kBinary:
      ShowMsgAbout(kBinaryText, path);
      return false;
    case DeviceListFile::kEmpty:
      ShowMsgAbout(kEmptyText, path);
      return false;
    case DeviceListFile::kRead:
      break;
  }
  if (!list.marked) LogLineAbout(kUnmarkedText, path);
  return true;
}

std::optional<std::vector<std::string>> ReadDeviceListFile(const std::string& path) {
  DeviceListFile list = OpenDeviceListFile(path);
  // TakeDeviceList refuses this status silently, so the user gets one message.
  if (list.status == DeviceListFile::kCannotOpen) ShowMsgAbout("Не найден .lst файл!", path, list.error);
  if (!TakeDeviceList(list, path)) return std::nullopt;
  // The move is needed: a member of a local is not moved by a plain return.
  return std::move(list.lines);
}

// Expects lines without comments. Whatever has neither prefix counts as a device, well formed or
// not; ParseListedDevice sorts out the bad ones.
ListLineKind KindOfLine(std::string_view line) {
  if (line.starts_with("$#")) return ListLineKind::CategoryRoot;
  if (line.starts_with("#")) return ListLineKind::MakerHeader;
  return ListLineKind::Device;
}

std::optional<ListedDevice> ParseListedDevice(std::string_view line) {
  if (line.size() < 5) return std::nullopt;
  size_t blank = line.find(' ', 4);
  size_t comma = line.find(',');
  // The comma must follow the maker's blank. "EPR ABC 27X,len=8" has its blank at 7 and its comma
  // at 11, giving maker "ABC", name "27X" and tail "len=8". A blank at 4 would mean an empty
  // maker.
  if (blank == std::string_view::npos || blank == 4 || comma == std::string_view::npos || comma < blank)
    return std::nullopt;
  return ListedDevice{std::string(line.substr(0, 3)), std::string(line.substr(4, blank - 4)),
                      std::string(line.substr(blank + 1, comma - blank - 1)), std::string(line.substr(comma + 1))};
}

namespace {

size_t SkipBlanks(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && text[k] == ' ') ++k;
  return k;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t ReadDecimal(std::string_view text) {
  size_t k = SkipBlanks(text);
  bool negative = false;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
  int64_t value = 0;
  for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
    value = value * 10 + (text[k] - '0');
    // Held at 2147483648 after each digit, so that no run of digits overflows the 64 bits. That is
    // one above INT32_MAX because its negative is exactly INT32_MIN; a positive value loses the
    // extra one below.
    if (value > INT32_MAX + int64_t{1}) value = INT32_MAX + int64_t{1};
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t ReadHex(std::string_view text) {
  uint64_t value = 0;
  for (size_t k = SkipBlanks(text); k < text.size() && HexDigit(text[k]) >= 0; ++k) {
    value = value * 16 + static_cast<unsigned>(HexDigit(text[k]));
    // Held at 32 bits in each round: "123456789" passes the limit at its ninth digit and ends as
    // 0xFFFFFFFF, which is returned as -1.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t DeviceParam(std::string_view key) {
  if (key.empty()) return 0;
  std::string_view line = DeviceLine;
  size_t at = line.find(key);
  if (at == std::string_view::npos) return 0;
  size_t equals = line.find('=', at);
  if (equals == std::string_view::npos) return 0;
  std::string_view value = line.substr(equals + 1);
  // The 'x' is looked for at the second character only. "len=0x20" gives 32, but "len= 0x20" and
  // "len=0X20" are read as decimal and give 0.
  if (value.size() >= 2 && value[1] == 'x') return ReadHex(value.substr(2));
  return ReadDecimal(value);
}

int32_t DeviceHasOption(std::string_view text) {
  size_t at = std::string_view(DeviceName).find(text);
  // Counting from 1 keeps a match at the very start apart from 0 for absent: "@DIP" in
  // "27C256@DIP28" gives 7.
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

void ResetDeviceListState() {
  DeviceLine = "P89C51 1";
  DeviceName.clear();
  ChipIndex = -1;
  for (auto& b : ExpectedId) b = 0;
  for (auto& b : LastReadId) b = 0;
  ListVariant = 0;
}
