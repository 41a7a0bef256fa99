#include "shell/buffer_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "ground/hex_data_layout.h"
#include "ground/scratch_image.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "platform/whole_file.h"
#include "shell/file_format.h"
#include "shell/file_names.h"
#include "shell/jedec.h"
#include "shell/line_reader.h"

std::string FileFormatExt;

namespace {

constexpr int64_t kLastOffset = static_cast<int64_t>(kCodeBufferSize) - 1;  // 0x2000000

const char kOverflowText[] = "Данные превысили размер буфера!*数据超出缓冲区大小!";
const char kBadChecksumText[] = "Строка %d: неверная контрольная сумма!*第%d行: 校验和错误!";
const char kTruncatedText[] = "Строка %d: запись оборвана!*第%d行: 记录不完整!";
const char kNonHexText[] = "Строка %d: недопустимый символ в записи!*第%d行: 记录中有非法字符!";
const char kBadLengthText[] = "Строка %d: неверная длина записи!*第%d行: 记录长度错误!";
const char kUnknownTypeText[] = "Строка %d: неизвестный тип записи!*第%d行: 未知的记录类型!";
const char kNoEndText[] =
    "Строка %d: файл кончился без записи конца, он может быть обрезан!*"
    "第%d行: 文件没有结束记录, 可能不完整!";
const char kAfterEndText[] =
    "Строка %d: после записи конца ещё %lld байт данных с адреса %llX, они не загружены!*"
    "第%d行: 结束记录之后还有%lld字节数据(从地址%llX开始), 未装入!";
const char kOverlapText[] =
    "Записи файла перекрываются с другими данными: %lld байт, первый по адресу %llX, взяты данные последних!*"
    "文件记录重叠且数据不同: %lld字节, 第一个在地址%llX, 采用后面记录的数据!";
const char kNothingStoredText[] =
    "Файл не загружен: в нём нет данных для буфера!*文件未装入: 其中没有可装入缓冲区的数据!";
const char kCannotWriteText[] = "Не могу записать файл !*不能写入文件!";
const char kPast4GiBText[] =
    "Файл не записан: адреса выше 4 ГБ не помещаются в Intel HEX!*文件未保存: Intel HEX不能表示4GB以上的地址!";
const char kJedecOnlyText[] =
    "Файл не записан: формат .jed только для ИМС с JEDEC-файлом!*文件未保存: .jed格式只用于JEDEC器件!";

// Fill mode of the dialog over the chip's code and data area. The data area is
// filled where it lies, also when it does not follow the code area.
void ApplyFillMode(ScratchImage& image) {
  if (FileFormat.fillMode != kFillZero && FileFormat.fillMode != kFillOnes) return;
  const uint8_t value = FileFormat.fillMode == kFillZero ? 0x00 : 0xFF;
  image.Fill(0, int64_t{ChipInfo[lastCodeAddress]} + ChipInfo[dataSize], value);
  if (ChipInfo[dataSize] > 0 && ChipInfo[dataStart] > 0) {
    image.Fill(ChipInfo[dataStart], int64_t{ChipInfo[dataStart]} + ChipInfo[dataSize] - 1, value);
  }
}

// Buffer offsets first..last.
struct Area {
  int64_t first;
  int64_t last;
};

// What the chosen chip takes from a file: its code and data areas and the
// bytes its module keeps as they lie; with `config`, also the places of the
// configuration and ID words its module takes from the buffer after a load.
std::vector<Area> ChipAreas(bool config) {
  std::vector<Area> areas{{0, CodeEnd}};
  if (ChipInfo[dataStart] > 0 && ChipInfo[dataSize] > 0)
    areas.push_back({ChipInfo[dataStart], int64_t{ChipInfo[dataStart]} + ChipInfo[dataSize] - 1});
  const HexConfigLayout& c = HexConfig;
  if (c.keptAt >= 0 && c.keptBytes > 0) areas.push_back({c.keptAt, c.keptAt + c.keptBytes - 1});
  if (config && c.configAt >= 0 && c.configWords > 0)
    areas.push_back({c.configAt, c.configAt + int64_t{c.configWords} * c.bytesEach - 1});
  constexpr int64_t kIdBytes = 4 * 2;  // four ID words of two file bytes
  if (config && c.idAt >= 0) areas.push_back({c.idAt, c.idAt + kIdBytes - 1});
  return areas;
}

// The bytes of `image` outside every area.
StoredBytes StoredOutside(const ScratchImage& image, std::vector<Area> areas) {
  std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.first < b.first; });
  StoredBytes outside;
  int64_t next = 0;  // the first offset no area before it covers
  for (const Area& area : areas) {
    if (area.last < area.first) continue;
    if (area.first > next) outside.Add(image.Stored(next, area.first - 1));
    next = std::max(next, area.last + 1);
  }
  outside.Add(image.Stored(next, kLastOffset));
  return outside;
}

// Of the last load, the bytes outside the chip's areas at the file's addresses:
// [0] when the module leaves its configuration in the file, [1] when it takes it.
StoredBytes LoadedStray[2];

// Puts a whole good read into the buffer and judges it by what the chip takes.
// toFile gives a buffer offset's address in the file (rising with the offset);
// `dropped`: bytes of the file no offset holds, at its addresses.
template <class ToFile>
LoadResult Finish(const ScratchImage& image, ToFile toFile, const StoredBytes& dropped = {}) {
  const LoadResult result = image.Commit();
  if (result != LoadResult::kLoaded) return result;
  LoadedEnd = int32_t(image.Highest());
  for (int taken = 0; taken < 2; ++taken) {
    const StoredBytes outside = StoredOutside(image, ChipAreas(taken == 1));
    LoadedStray[taken] = dropped;
    if (outside.count > 0) LoadedStray[taken].Add({outside.count, toFile(outside.first), toFile(outside.last)});
  }
  return result;
}

// Stores a record's data bytes from `first` on; offsets below 0 are dropped
// (counted in `dropped`, as offsets). False after the message when a byte
// falls past the buffer.
bool StoreRecord(ScratchImage& image, int64_t first, const uint8_t* data, int count, int line,
                 StoredBytes& dropped) {
  if (count > 0 && first + count - 1 > kLastOffset) {
    ShowMsgAtLine(kOverflowText, line);
    return false;
  }
  const int64_t below = std::clamp<int64_t>(-first, 0, count);
  if (below > 0) dropped.Add({below, first, first + below - 1});
  image.Store(first + below, data + below, count - below);
  return true;
}

// One record's bytes as hex pairs. A line end or the end of the file before the
// last pair is a truncated record.
bool ReadRecordBytes(LineReader& in, uint8_t* bytes, int count, int line) {
  for (int i = 0; i < count; ++i) {
    int value = 0;
    for (int half = 0; half < 2; ++half) {
      int c = in.Get();
      int digit = HexDigitValue(c);
      if (digit < 0) {
        bool truncated = c == EOF || c == '\r' || c == '\n';
        ShowReadMsg(AtLine(truncated ? kTruncatedText : kNonHexText, line));
        return false;
      }
      value = value << 4 | digit;
    }
    bytes[i] = uint8_t(value);
  }
  return true;
}

// Count byte and what it counts; false after the message when it is cut short,
// holds other characters or does not add up to the checksum (`sumOfGood` is the
// low byte every good record sums to).
bool ReadCountedRecord(LineReader& in, uint8_t* record, int extra, unsigned sumOfGood, int line) {
  if (!ReadRecordBytes(in, record, 1, line) || !ReadRecordBytes(in, record + 1, record[0] + extra, line)) {
    return false;
  }
  unsigned sum = 0;
  for (int i = 0; i <= record[0] + extra; ++i) sum += record[i];
  if ((sum & 0xFF) == sumOfGood) return true;
  ShowReadMsg(AtLine(kBadChecksumText, line));
  return false;
}

void WarnNoEnd(int line) { LogReadLine(AtLine(kNoEndText, line)); }

// Data records after the end record: readers that stop there drop them, others
// take them; the load leaves them out and says so.
struct LeftOut {
  int64_t bytes = 0;
  int64_t address = 0;  // of the first left-out byte, as the file gives it
  int line = 0;
  void Add(int count, int64_t at, int atLine) {
    if (bytes == 0) {
      address = at;
      line = atLine;
    }
    bytes += count;
  }
};

void ReportLeftOut(const LeftOut& left) {
  if (left.bytes == 0) return;
  char text[320];
  const auto bytes = static_cast<long long>(left.bytes);
  const auto address = static_cast<unsigned long long>(left.address);
  std::snprintf(text, sizeof text, kAfterEndText, left.line, bytes, address, left.line, bytes, address);
  LogReadLine(text);
}

// Records that overlap with other data: the later byte stays, as the file
// would be read record after record, and the log names the first such address
// (fileAddress: a buffer offset back to the file's address).
template <class FileAddress>
void ReportOverlap(const ScratchImage& image, FileAddress fileAddress) {
  if (image.Differing() == 0) return;
  char text[320];
  const auto bytes = static_cast<long long>(image.Differing());
  const auto address = static_cast<unsigned long long>(fileAddress(image.FirstDiffering()));
  std::snprintf(text, sizeof text, kOverlapText, bytes, address, bytes, address);
  LogReadLine(text);
}

// A line's hex pairs as bytes; nothing when it holds anything else.
std::optional<std::vector<uint8_t>> HexBytesOf(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigitValue(uint8_t(text[i]));
    const int low = HexDigitValue(uint8_t(text[i + 1]));
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(uint8_t(high << 4 | low));
  }
  return bytes;
}

unsigned SumOf(const std::vector<uint8_t>& bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum & 0xFF;
}

// The rest of the file after an end record, line by line and without a word:
// each line without its blanks and its number goes to `line`. A line longer
// than any record with its blanks is no record, and is not kept.
template <class Line>
void EachLineAfterEnd(LineReader& in, Line line) {
  constexpr size_t kLongestLine = 1024;
  for (bool more = true; more;) {
    std::string text;
    bool overlong = false;
    int c;
    while ((c = in.Get()) != EOF && c != '\n') {
      if (text.size() < kLongestLine) {
        text += char(c);
      } else {
        overlong = true;
      }
    }
    more = c != EOF;
    if (overlong) continue;
    const int number = in.Line() - (more ? 1 : 0);
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const size_t last = text.find_last_not_of(" \t\r");
    line(std::string_view(text).substr(first, last - first + 1), number);
  }
}

// Whole, good Intel HEX data records after the end record; address records
// among them move the addresses as they would have.
LeftOut IntelHexAfterEnd(LineReader& in, int64_t linearBase, int64_t segmentBase) {
  LeftOut left;
  EachLineAfterEnd(in, [&](std::string_view text, int line) {
    if (text[0] != ':') return;
    const auto record = HexBytesOf(text.substr(1));
    if (!record || record->size() < 5 || record->size() != size_t((*record)[0]) + 5 || SumOf(*record) != 0) return;
    const std::vector<uint8_t>& r = *record;
    const int count = r[0];
    if ((r[3] == 2 || r[3] == 4) && count == 2) {
      const int64_t value = r[4] << 8 | r[5];
      (r[3] == 4 ? linearBase : segmentBase) = value << (r[3] == 4 ? 16 : 4);
    } else if (r[3] == 0 && count > 0) {
      left.Add(count, (r[1] << 8 | r[2]) + linearBase + segmentBase, line);
    }
  });
  return left;
}

// Whole, good S1 to S3 records after the termination record.
LeftOut SRecordsAfterEnd(LineReader& in) {
  LeftOut left;
  EachLineAfterEnd(in, [&](std::string_view text, int line) {
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] < '1' || text[1] > '3') return;
    const auto record = HexBytesOf(text.substr(2));
    if (!record || record->empty() || record->size() != size_t((*record)[0]) + 1 || SumOf(*record) != 0xFF) return;
    const std::vector<uint8_t>& r = *record;
    const int addressBytes = text[1] - '0' + 1;
    const int count = r[0] - addressBytes - 1;
    if (count <= 0) return;
    int64_t address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | r[1 + i];
    left.Add(count, address, line);
  });
  return left;
}

// Binary files are read in slices of this size.
constexpr size_t kBinarySlice = 1 << 16;

// Last offset a saver writes: CodeEnd within the buffer (-1: nothing).
int64_t SaveLast() { return std::min<int64_t>(CodeEnd, kLastOffset); }

// A loader's end: a file that stored nothing is reported; a loaded one is shown.
bool EndLoad(LoadResult result) {
  if (result == LoadResult::kEmpty) ShowMsgAbout(kNothingStoredText, DataFileName);
  if (result != LoadResult::kLoaded) return false;
  ViewStart = 0;
  RefreshViews();
  return true;
}

LoadResult LoadBinaryFromFile(int32_t mask, int32_t lane, int32_t skip) {
  const LoadResult result = ReadFileWith(DataFileName, "Не могу открыть файл ! *不能打开Bin文件!",
                                         [&](std::istream& in) { return ReadBinary(in, mask, lane, skip); });
  if (result == LoadResult::kLoaded && CodeEnd <= 0) CodeEnd = LoadedEnd;
  return result;
}

// A save that failed names its file and the reason.
bool SaveReported(bool written, int error) {
  if (!written) ShowMsgAbout(kCannotWriteText, DataFileName, error);
  return written;
}

}  // namespace

uint8_t HexPairToByte(char high, char low) {
  auto value = [](char c) {
    int code = static_cast<unsigned char>(c);
    if (code >= 'a' && code <= 'z') code -= 0x20;
    return code >= 'A' ? code - 55 : code - 48;
  };
  return uint8_t((value(high) << 4 | value(low)) & 0xFF);
}

LoadResult ReadIntelHex(std::istream& stream) {
  ScratchImage image;
  ApplyFillMode(image);
  RecordLines lines(stream);
  LineReader& in = lines.Reader();
  int64_t segmentBase = 0;
  int64_t linearBase = 0;
  StoredBytes dropped;  // below AddressBase
  uint8_t record[260];  // count, address (2), type, up to 255 data bytes, checksum
  for (;;) {
    const int marker = lines.Next(":");
    if (marker == 0) return LoadResult::kFailed;
    if (marker == EOF) {
      // Every writer ends with the end record; without it the file may have been cut short.
      if (!image.Empty()) WarnNoEnd(in.Line());
      break;
    }
    const int line = in.Line();
    if (!ReadCountedRecord(in, record, 4, 0, line)) return LoadResult::kFailed;
    const int count = record[0];
    const int type = static_cast<int8_t>(record[3]);
    if (type >= 6) {
      ShowMsgAtLine("Ош.формата!", line);
      return LoadResult::kFailed;
    }
    if (type == 1) {
      ReportLeftOut(IntelHexAfterEnd(in, linearBase, segmentBase));
      break;
    }
    if (!lines.EndOfRecord()) return LoadResult::kFailed;
    if (type == 2 || type == 4) {
      if (count != 2) {
        ShowReadMsg(AtLine(kBadLengthText, line));
        return LoadResult::kFailed;
      }
      // The two bases are independent: each record replaces its own, and both are added.
      const int64_t value = record[4] << 8 | record[5];
      (type == 4 ? linearBase : segmentBase) = value << (type == 4 ? 16 : 4);
      continue;
    }
    if (type != 0) continue;  // start addresses and the like carry nothing to store

    // Only data records are checked against the buffer: an address record may
    // point anywhere as long as no data lands there.
    const int64_t address = (record[1] << 8 | record[2]) + linearBase + segmentBase;
    const int64_t first = int64_t{LoadOffset} + address - int64_t{uint32_t(AddressBase)};
    if (!StoreRecord(image, first, record + 4, count, line, dropped)) return LoadResult::kFailed;
  }
  const int64_t shift = int64_t{LoadOffset} - int64_t{uint32_t(AddressBase)};
  const auto toFile = [shift](int64_t offset) { return offset - shift; };
  ReportOverlap(image, toFile);
  PackHexData(image, shift);
  if (dropped.count > 0) dropped = {dropped.count, toFile(dropped.first), toFile(dropped.last)};
  return Finish(image, toFile, dropped);
}

LoadResult ReadSRecord(std::istream& stream) {
  ScratchImage image;
  ApplyFillMode(image);
  RecordLines lines(stream);
  LineReader& in = lines.Reader();
  uint8_t record[256];  // count, then count bytes: address, data, checksum
  int64_t dataRecords = 0;
  StoredBytes dropped;  // none: LoadOffset is never below 0
  bool counted = false;  // a count record that matches the data records before it ends the file too
  for (;;) {
    const int marker = lines.Next("Ss");
    if (marker == 0) return LoadResult::kFailed;
    if (marker == EOF) {
      if (!image.Empty() && !counted) WarnNoEnd(in.Line());
      break;
    }
    const int line = in.Line();
    const int type = in.Get();
    if (type < '0' || type > '9') {
      bool truncated = type == EOF || type == '\r' || type == '\n';
      ShowReadMsg(AtLine(truncated ? kTruncatedText : kUnknownTypeText, line));
      return LoadResult::kFailed;
    }
    if (!ReadCountedRecord(in, record, 0, 0xFF, line)) return LoadResult::kFailed;
    const int count = record[0];
    // Address bytes of the data (1..3), count (5, 6) and termination (7..9)
    // records; 0 for the header and the reserved type.
    static constexpr int kAddressBytes[10] = {0, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int addressBytes = kAddressBytes[type - '0'];
    if (count < addressBytes + 1) {
      ShowReadMsg(AtLine(kBadLengthText, line));
      return LoadResult::kFailed;
    }
    if (type >= '7') {
      ReportLeftOut(SRecordsAfterEnd(in));
      break;
    }
    if (!lines.EndOfRecord()) return LoadResult::kFailed;
    int64_t address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | record[1 + i];
    if (type == '5' || type == '6') counted = address == dataRecords;
    if (type < '1' || type > '3') continue;

    ++dataRecords;
    counted = false;
    const int dataCount = count - addressBytes - 1;
    if (!StoreRecord(image, int64_t{LoadOffset} + address, record + 1 + addressBytes, dataCount, line, dropped)) {
      return LoadResult::kFailed;
    }
  }
  const auto toFile = [](int64_t offset) { return offset - LoadOffset; };
  ReportOverlap(image, toFile);
  return Finish(image, toFile);
}

LoadResult ReadBinary(std::istream& stream, int32_t mask, int32_t lane, int32_t skip) {
  ScratchImage image;
  ApplyFillMode(image);
  mask &= 3;
  lane &= 3;
  std::streambuf* in = stream.rdbuf();
  int64_t next = LoadOffset;  // where the next stored byte goes
  int64_t j = 0;              // input byte number after the header
  int64_t toSkip = std::max(skip, 0);
  std::vector<char> slice(kBinarySlice);
  std::vector<uint8_t> kept;  // the slice's bytes to store, at consecutive offsets
  kept.reserve(kBinarySlice);
  while (in != nullptr) {
    std::streamsize got = in->sgetn(slice.data(), std::streamsize(slice.size()));
    if (got <= 0) break;
    for (std::streamsize k = 0; k < got; ++k) {
      if (toSkip > 0) {
        --toSkip;
        continue;
      }
      if ((j++ & mask) != lane) continue;
      // A byte that does not fit refuses the file: half an image is no image.
      if (next > kLastOffset) {
        ShowReadMsg(kOverflowText);
        return LoadResult::kFailed;
      }
      if (next++ >= 0) kept.push_back(static_cast<uint8_t>(slice[k]));
    }
    image.Store(next - int64_t(kept.size()), kept.data(), int64_t(kept.size()));
    kept.clear();
  }
  // A stored byte's place in the file: its count from LoadOffset spread over
  // the bits of j the mask leaves free, the lane in the others, after the header.
  const int64_t start = LoadOffset;
  return Finish(image, [=](int64_t offset) {
    int64_t rest = offset - start;
    int64_t j = lane & mask;
    for (int bit = 0; bit < 2; ++bit) {
      if (mask >> bit & 1) continue;
      j |= (rest & 1) << bit;
      rest >>= 1;
    }
    return std::max<int64_t>(skip, 0) + (j | rest << 2);
  });
}

namespace {

// One record: count, 16-bit address, type, data, checksum; CR LF.
void WriteHexRecord(std::ostream& out, unsigned address, unsigned type, const uint8_t* data, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char line[96];
  char* q = line;
  auto put = [&](unsigned byte) {
    *q++ = kDigits[byte >> 4 & 0xF];
    *q++ = kDigits[byte & 0xF];
  };
  *q++ = ':';
  unsigned sum = unsigned(count) + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  put(unsigned(count));
  put(address >> 8 & 0xFF);
  put(address & 0xFF);
  put(type);
  for (int i = 0; i < count; ++i) {
    put(data[i]);
    sum += data[i];
  }
  put((0x100 - (sum & 0xFF)) & 0xFF);
  *q++ = '\r';
  *q++ = '\n';
  out.write(line, q - line);
}

// Device addresses past 4 GiB have no Intel HEX form.
bool FitsIntelHex(int64_t count, uint32_t base) {
  return count <= 0 || uint64_t{base} + uint64_t(count - 1) <= 0xFFFFFFFFu;
}

}  // namespace

bool WriteIntelHex(std::ostream& out, const uint8_t* data, int32_t last, uint32_t base) {
  const HexSegment whole{base, data, int64_t{last} + 1};
  return WriteIntelHex(out, std::span(&whole, 1));
}

bool WriteIntelHex(std::ostream& out, std::span<const HexSegment> segments) {
  for (const HexSegment& segment : segments)
    if (!FitsIntelHex(segment.count, segment.address)) return false;
  unsigned upperWritten = 0;  // a file starts in the lowest 64 KiB
  for (const HexSegment& segment : segments) {
    for (int64_t p = 0; p < segment.count;) {
      const uint32_t address = segment.address + uint32_t(p);
      // A record never crosses a 64 KiB boundary: its address has 16 bits.
      const int n = int(std::min<int64_t>({32, segment.count - p, 0x10000 - (address & 0xFFFF)}));
      const unsigned upper = address >> 16;
      if (upper != upperWritten) {
        const uint8_t linear[2] = {uint8_t(upper >> 8), uint8_t(upper)};
        WriteHexRecord(out, 0, 4, linear, 2);
        upperWritten = upper;
      }
      WriteHexRecord(out, address & 0xFFFF, 0, segment.data + p, n);
      p += n;
    }
  }
  out << ":00000001FF";
  return bool(out);
}

bool LoadHexFile() { return EndLoad(ReadFileWith(DataFileName, "Не могу открыть файл ! *不能打开HEX文件!", ReadIntelHex)); }

bool LoadSRecordFile() {
  return EndLoad(ReadFileWith(DataFileName, "Не могу открыть файл ! *不能打开S文件!", ReadSRecord));
}

LoadResult LoadBinaryFile(int32_t mask, int32_t lane) {
  const LoadResult result = LoadBinaryFromFile(mask, lane, 0);
  if (result == LoadResult::kLoaded) EndLoad(result);
  return result;
}

bool LoadBinary(int32_t mask, int32_t lane) { return EndLoad(LoadBinaryFromFile(mask, lane, 0)); }

// The header is dropped as it is read, so the image lands at LoadOffset and no
// byte outside the load moves.
bool LoadCdsFile() { return EndLoad(LoadBinaryFromFile(0, 0, 2)); }

bool LoadJedecOrSvf() {
  switch (ChipInfo[bufferKind]) {
    case 1:
      return EndLoad(ReadJedecFile(FuseMap, DataFileName));
    case 2: {
      TextLines lines;
      const LoadResult read = ReadFileWith(DataFileName, "Не могу открыть файл ! *不能打开JED文件!",
                                           [&lines](std::istream& in) {
                                             lines = ReadTextLines(in);
                                             return LoadResult::kLoaded;
                                           });
      if (read != LoadResult::kLoaded) return false;
      JedecTextLines = std::move(lines);
      RefreshViews();
      return true;
    }
    default:
      ShowMsg("Сначала выберите устр-во а потом файл !*要先选择器件，然后打开文件!");
      return false;
  }
}

bool SaveIntelHex() {
  // At the device addresses: the file reloads to the same offsets under the same base.
  const int32_t last = int32_t(SaveLast());
  std::vector<HexSegment> segments{{uint32_t(AddressBase), CodeBuffer, int64_t{last} + 1}};
  // A data area the chip's toolchains spread out goes after the code, as they write it.
  std::vector<uint8_t> spread;
  if (const std::optional<HexDataLayout> layout = ChipHexDataLayout(); layout && layout->fileAddress > uint32_t(last)) {
    spread = SpreadHexData(*layout);
    segments.push_back({layout->fileAddress, spread.data(), int64_t(spread.size())});
  }
  // A PIC's IDs and configuration words go where its loader takes them back from.
  const std::vector<HexPlace> places = HexConfigPlaces(last);
  for (const HexPlace& place : places) {
    const int64_t address = int64_t{uint32_t(AddressBase)} + place.offset;
    if (address > 0xFFFFFFFF) {
      ShowMsgAbout(kPast4GiBText, DataFileName);
      return false;
    }
    segments.push_back({uint32_t(address), place.bytes.data(), int64_t(place.bytes.size())});
  }
  std::sort(segments.begin() + 1, segments.end(),
            [](const HexSegment& a, const HexSegment& b) { return a.address < b.address; });
  for (const HexSegment& segment : segments) {
    if (!FitsIntelHex(segment.count, segment.address)) {  // checked first: a refused save leaves the old file
      ShowMsgAbout(kPast4GiBText, DataFileName);
      return false;
    }
  }
  int error = 0;
  const bool written = WriteWholeFile(
      DataFileName, [&](std::ostream& out) { return WriteIntelHex(out, segments); }, &error);
  return SaveReported(written, error);
}

bool SaveBinary() {
  const int64_t count = SaveLast() + 1;
  int error = 0;
  const std::string_view bytes(reinterpret_cast<const char*>(CodeBuffer), size_t(std::max<int64_t>(count, 0)));
  const bool written = WriteWholeFile(DataFileName, bytes, &error);
  return SaveReported(written, error);
}

std::string SavePresetName() {
  if (!DataFileName.empty()) return DataFileName;
  if (!ProjectFileName.empty()) return ProjectFileName;
  return "_Noname";
}

namespace {

// Extensions of the save formats, by filter index.
constexpr const char* kSaveExtensions[] = {"", ".BIN", ".HEX", ".JED"};
constexpr int kJedecFilter = 3;

// Filter index of a save format's extension (any case); 0 for any other.
int FilterOfExtension(const std::string& name) {
  const std::string ext = UpperExtension(name);
  for (int filter = 1; filter <= kJedecFilter; ++filter)
    if (ext == kSaveExtensions[filter]) return filter;
  return 0;
}

// The name as typed, with the format's extension added when it has none and in
// place of another save format's (a ".bin" holding JEDEC text would be misread).
std::string NameForFormat(const std::string& name, int filter) {
  const int named = FilterOfExtension(name);
  if (named == filter) return name;
  if (named != 0 || FileExtension(name).empty()) return ChangeFileExt(name, kSaveExtensions[filter]);
  return name;
}

bool SaveByKind(const std::string& name, int filter) {
  switch (ChipInfo[bufferKind]) {
    case 1:
      DataFileName = NameForFormat(name, kJedecFilter);
      return WriteJedecFile(FuseMap, DataFileName);
    case 2:
      DataFileName = NameForFormat(name, kJedecFilter);
    {
      int error = 0;
      const bool written = SaveTextLines(DataFileName, JedecTextLines, &error);
      return SaveReported(written, error);
    }
  }
  // The name's own format first: "trial.hex" is Intel HEX whatever the filter.
  if (const int named = FilterOfExtension(name)) filter = named;
  if (filter == 1 || filter == 2) {
    DataFileName = NameForFormat(name, filter);
    return filter == 1 ? SaveBinary() : SaveIntelHex();
  }
  // A byte buffer has no JEDEC form; the operator must not take the save for done.
  ShowMsgAbout(kJedecOnlyText, name);
  return false;
}

}  // namespace

int SaveFilterIndex(const std::string& name) {
  const int filter = FilterOfExtension(name);
  return filter == 0 ? 1 : filter;
}

bool SaveBufferFile(const std::string& name, int filter) {
  const std::string before = DataFileName;
  if (SaveByKind(name, filter)) return true;
  // The buffer still holds the file it came from, not one that was never written.
  DataFileName = before;
  return false;
}

StoredBytes LoadedOutsideTheChip(bool configTaken) { return LoadedStray[configTaken ? 1 : 0]; }

void ResetBufferFiles() {
  FileFormatExt.clear();
  LoadedStray[0] = LoadedStray[1] = {};
}
