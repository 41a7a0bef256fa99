#include "shell/jedec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <utility>
#include <ostream>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "platform/codepage.h"
#include "platform/whole_file.h"
#include "shell/line_reader.h"

TFuseMap FuseMap;
TLargePldFileW LargePldFile;
TextLines FuseViewLines;
TextLines JedecTextLines;

namespace {

constexpr int64_t kBufferSize = static_cast<int64_t>(kCodeBufferSize);
constexpr int64_t kFuseNumberLimit = 0xFFFF;  // L fields from here on are refused
constexpr int kStx = 0x02;  // a transmission's start and end
constexpr int kEtx = 0x03;
constexpr uint8_t kErasedFuse = '1';  // an erased cell of the fuse-map chips

const char kFuseNumberText[] =
    "Строка %d: номер предохранителя вне диапазона!*第%d行: 熔丝号超出范围!";
const char kCutFieldText[] =
    "Строка %d: JEDEC-файл обрезан, поле L не закончено!*第%d行: JEDEC文件不完整, L字段没有结束!";
const char kCutOtherFieldText[] =
    "Строка %d: JEDEC-файл обрезан, последнее поле не закончено!*第%d行: JEDEC文件不完整, 最后的字段没有结束!";
const char kNoEtxText[] =
    "Строка %d: JEDEC-файл обрезан, нет конца передачи (ETX)!*第%d行: JEDEC文件不完整, 没有传输结束符(ETX)!";
const char kUnsetFusesText[] =
    "JEDEC-файл неполон: предохранители %lld - %lld не заданы, поля F нет!*"
    "JEDEC文件不完整: 熔丝%lld - %lld未设定, 也没有F字段!";

// Fuses the map covers, within the buffer.
int64_t FuseLimit(const TFuseMap& map) { return std::clamp<int64_t>(map.fuseCount, 0, kBufferSize); }

// Rows of the view and the file: at most row count + 5, ending with the row that
// holds the last fuse. A map without fuses per row has none.
int64_t RowsShown(const TFuseMap& map) {
  if (map.fusesPerRow <= 0) return 0;
  const int64_t perRow = map.fusesPerRow;
  const int64_t rowsOfFuses = std::max<int64_t>(1, (FuseLimit(map) + perRow - 1) / perRow);
  return std::clamp<int64_t>(int64_t{map.rowCount} + 5, 0, rowsOfFuses);
}

// The fuse characters of row r.
std::string RowFuses(const TFuseMap& map, int64_t r) {
  const int64_t first = r * map.fusesPerRow;
  const int64_t end = std::min(first + map.fusesPerRow, FuseLimit(map));
  std::string fuses;
  fuses.reserve(size_t(std::max<int64_t>(end - first, 0)));
  for (int64_t f = first; f < end; ++f) fuses += char('0' + (CodeBuffer[f] & 1));
  return fuses;
}

// Column of a row's first fuse: after the blank that ends the "L" number.
int64_t FirstFuseColumn(const std::string& line) {
  size_t blank = line.find(' ');
  return blank == std::string::npos ? 6 : int64_t(blank) + 1;
}

bool IsFuseColumn(const TFuseMap& map, const std::string& line, int64_t column) {
  const int64_t first = FirstFuseColumn(line);
  return column >= first && column < first + map.fusesPerRow;
}

}  // namespace

void ShowFuseMap(TFuseMap& map, TextLines& view) {
  view.clear();
  const int64_t rows = RowsShown(map);
  for (int64_t r = 0; r < rows; ++r) {
    char label[32];
    std::snprintf(label, sizeof label, "L%04lld ", static_cast<long long>(r * map.fusesPerRow));
    view.push_back(label + RowFuses(map, r));
  }
  FuseChecksum(map);
}

void FuseAtCaret(TFuseMap& map, const TextLines& view, int32_t caretIndex) {
  int64_t line = 0;
  int64_t column = std::max(caretIndex, 0);
  while (line + 1 < int64_t(view.size()) && column > int64_t(view[line].size())) {
    column -= int64_t(view[line].size()) + 1;
    ++line;
  }
  int64_t fuse = line * map.fusesPerRow;
  if (line < int64_t(view.size()) && IsFuseColumn(map, view[line], column)) {
    fuse += column - FirstFuseColumn(view[line]);
  }
  map.caretLine = int32_t(line);
  map.caretColumn = int32_t(std::min<int64_t>(column, INT32_MAX));
  map.caretFuse = int32_t(std::clamp<int64_t>(fuse, INT32_MIN, INT32_MAX));
}

FuseEdit EditFuseKey(TFuseMap& map, TextLines& view, char16_t& key) {
  if (key >= u'a' && key <= u'z') key = char16_t(key - 0x20);
  FuseEdit edit;
  if (key != u'0' && key != u'1') return edit;
  if (map.caretLine < 0 || map.caretLine >= int32_t(view.size())) return edit;
  std::string& line = view[map.caretLine];
  // Only a fuse character on screen is edited, and only a fuse inside the buffer.
  if (!IsFuseColumn(map, line, map.caretColumn) || map.caretColumn >= int32_t(line.size())) return edit;
  if (map.caretFuse < 0 || map.caretFuse >= kBufferSize) return edit;
  CodeBuffer[map.caretFuse] = uint8_t(key);
  ProjectChangeFlags |= 1;  // the buffer no longer matches an open project's
  line[map.caretColumn] = char(key);
  edit = {true, map.caretLine, map.caretColumn};
  FuseChecksum(map);
  return edit;
}

namespace {

// The program's own sum: bytes of eight fuses (first fuse = bit 0) up to the
// group that starts 20 fuses before the end.
int64_t OwnSum(const uint8_t* fuses, int64_t count) {
  int64_t sum = 0;
  for (int64_t s = 0; s < count - 20; s += 8) {
    unsigned byte = 0;
    for (int b = 0; b < 8 && s + b < kBufferSize; ++b) {
      if (fuses[s + b] == '1') byte |= 1u << b;
    }
    sum += byte;
  }
  return sum;
}

// The JEDEC fuse checksum: the 16-bit sum of every fuse taken eight at a time,
// first fuse = bit 0, the last byte filled with zeros.
unsigned JedecSum(const uint8_t* fuses, int64_t count) {
  unsigned sum = 0;
  for (int64_t s = 0; s < count; s += 8) {
    unsigned byte = 0;
    for (int b = 0; b < 8 && s + b < count; ++b) {
      if (fuses[s + b] == '1') byte |= 1u << b;
    }
    sum += byte;
  }
  return sum & 0xFFFF;
}

}  // namespace

int32_t FuseChecksum(TFuseMap& map) {
  const int64_t sum = OwnSum(CodeBuffer, FuseLimit(map));
  map.checksum = int32_t(sum);
  return int32_t(sum & 0xFFFF);
}

namespace {

constexpr const char* kOtherChip = "JEDEC-файл для другой ИМС!*JEDEC文件不适合此器件!";
constexpr const char* kBadChecksum = "Ошибка контрольной суммы JEDEC!*JEDEC校验和错误!";

// Characters of a file with one character of look-ahead: a field's number
// ends at the character after it, which the field loop then reads again.
class FieldReader {
 public:
  explicit FieldReader(std::istream& in) : in_(in) {}
  int Get() {
    if (pending_ != kNone) return std::exchange(pending_, kNone);
    return in_.Get();
  }
  void PutBack(int c) { pending_ = c; }
  int Line() const { return in_.Line(); }

 private:
  static constexpr int kNone = -2;
  LineReader in_;
  int pending_ = kNone;
};

// The number after a field's letter (decimal, or hex for the checksum), at
// most ten digits; -1 when none. The character after it is put back.
int64_t FieldNumber(FieldReader& in, int base) {
  int64_t value = 0;
  int digits = 0;
  for (; digits < 10; ++digits) {
    const int d = in.Get();
    int v = -1;
    if (d >= '0' && d <= '9') v = d - '0';
    if (base == 16 && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    if (base == 16 && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    if (v < 0) {
      in.PutBack(d);
      break;
    }
    value = value * base + v;
  }
  return digits > 0 ? value : -1;
}

// What a file says of itself besides its fuses.
struct JedecFields {
  int64_t fuseCount = -1;  // QF
  int64_t checksum = -1;   // C
  uint8_t defaultFuse = '0';  // F
  bool hasDefault = false;
};

// The first and last fuse of the chip that no L field names, when the file has
// no F field to give them a state: such a file was cut short, or is not whole.
// The chip's fuses are the QF count, else the chosen map's; none when neither.
std::optional<std::pair<int64_t, int64_t>> UnsetFuses(const TFuseMap& map, const JedecFields& f,
                                                      const std::vector<uint8_t>& named) {
  if (f.hasDefault) return std::nullopt;
  const int64_t count = std::min(f.fuseCount >= 0 ? f.fuseCount : int64_t{map.fuseCount}, int64_t(named.size()));
  int64_t first = -1;
  int64_t last = -1;
  for (int64_t i = 0; i < count; ++i) {
    if (named[size_t(i)] != 0) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return std::nullopt;
  return std::pair{first, last};
}

// A file for a chosen fuse-map chip: its QF is one of the chip's counts and its
// C is the JEDEC sum or this program's own over its fuses.
bool FitsChip(const TFuseMap& map, const JedecFields& f, const std::vector<uint8_t>& fuses) {
  if (map.fuseCount <= 0) return true;
  if (f.fuseCount >= 0 && f.fuseCount != map.fuseCount && f.fuseCount != map.otherFuseCount) {
    ShowReadMsg(kOtherChip);
    return false;
  }
  // The sums read no further than the fuses the file could set.
  const int64_t held = int64_t(fuses.size());
  const int64_t count = std::min(f.fuseCount >= 0 ? f.fuseCount : int64_t(map.fuseCount), held);
  if (f.checksum >= 0 && unsigned(f.checksum) != JedecSum(fuses.data(), count) &&
      f.checksum != (OwnSum(fuses.data(), std::min(int64_t(FuseLimit(map)), held)) & 0xFFFF)) {
    ShowReadMsg(kBadChecksum);
    return false;
  }
  return true;
}

}  // namespace

// The fuses go into a scratch copy and reach the buffer only when the whole
// file is good and fits the chosen chip. A field runs from its first
// character to its '*'; a file cut short ends inside one, or, when it began
// with STX, before its ETX.
LoadResult ReadJedec(TFuseMap& map, std::istream& stream) {
  ScratchImage image;
  JedecFields fields;
  // The fuses as the file gives them, '\0' where it names none; for the checksum.
  std::vector<uint8_t> named(size_t(kFuseNumberLimit), 0);

  FieldReader in(stream);
  int previous = 0;       // the last character that is not blank
  bool storing = false;   // inside an L field, after its number
  bool fusesEnd = false;  // after the checksum field: no more fuses, QF or F
  bool sawStx = false;
  bool sawEtx = false;
  int field = 0;  // the first character of the field being read, 0 between fields
  int fieldLine = 0;
  int lastLine = 1;  // of the last character that is not blank
  int64_t fuse = 0;
  for (;;) {
    const int c = in.Get();
    if (c == EOF) break;
    if (c == kStx) sawStx = true;
    if (c == kEtx) {
      sawEtx = true;
      break;  // the transmission checksum and anything after it are no fields
    }
    if (c < 0x21) continue;
    lastLine = in.Line();
    if (field == 0) {
      field = c;
      fieldLine = in.Line();
    }
    if (c == '*') {
      field = 0;
      storing = false;  // an L field ends at its '*'; digits of other fields are no fuses
      previous = c;
      continue;
    }
    const bool fieldStart = previous == '*';
    previous = c;
    if (fieldStart && !fusesEnd && c == 'C') {
      fields.checksum = FieldNumber(in, 16);
      fusesEnd = true;  // the checksum field ends the fuses
      continue;
    }
    if (fieldStart && !fusesEnd && c == 'Q') {
      const int after = in.Get();
      if (after == 'F') {
        fields.fuseCount = FieldNumber(in, 10);
      } else {
        in.PutBack(after);
      }
      continue;
    }
    if (fieldStart && !fusesEnd && c == 'F') {
      const int d = in.Get();
      if (d == '0' || d == '1') {
        fields.defaultFuse = uint8_t(d);
        fields.hasDefault = true;
      } else {
        in.PutBack(d);
      }
      continue;
    }
    if (fieldStart && !fusesEnd && c == 'L') {
      const int64_t value = FieldNumber(in, 10);
      if (value >= kFuseNumberLimit) {
        // Its fuses belong where no map reaches: the file is not for this program.
        ShowReadMsg(AtLine(kFuseNumberText, fieldLine));
        return LoadResult::kFailed;
      }
      if (value >= 0) {
        fuse = value;
        storing = true;
      }
      continue;
    }
    if (storing && (c == '0' || c == '1')) {
      if (fuse < kFuseNumberLimit) named[size_t(fuse)] = uint8_t(c);
      if (fuse < kBufferSize) image.Store(fuse++, uint8_t(c));
    }
  }
  // A file that ends inside a field was cut short: its last row, or whatever
  // the field was to say, is not whole.
  if (field != 0) {
    ShowReadMsg(AtLine(field == 'L' ? kCutFieldText : kCutOtherFieldText, fieldLine));
    return LoadResult::kFailed;
  }
  if (sawStx && !sawEtx) {
    ShowReadMsg(AtLine(kNoEtxText, lastLine));
    return LoadResult::kFailed;
  }
  const auto unset = image.Empty() ? std::nullopt : UnsetFuses(map, fields, named);
  // Fuses no L field names take the F field's state.
  image.Fill(0, std::clamp<int64_t>((int64_t{map.rowCount} + 6) * map.fusesPerRow, 0, kBufferSize) - 1,
             fields.defaultFuse);
  // The chip's fuses past the file's own count are not the file's to set: they
  // stay as the erased chip has them (the ATF16V8C's power-down cell after the
  // 2194 fuses of a 16V8 map, the 22V10's user signature after its 5828).
  const int64_t chipFuses = std::max(FuseLimit(map), std::clamp<int64_t>(map.otherFuseCount, 0, kBufferSize));
  if (fields.fuseCount >= 0 && fields.fuseCount < chipFuses) {
    image.Fill(fields.fuseCount, chipFuses - 1, kErasedFuse);
  }
  for (uint8_t& f : named)
    if (f == 0) f = fields.defaultFuse;
  if (!FitsChip(map, fields, named)) return LoadResult::kFailed;
  if (unset) {
    char text[256];
    std::snprintf(text, sizeof text, kUnsetFusesText, static_cast<long long>(unset->first),
                  static_cast<long long>(unset->second), static_cast<long long>(unset->first),
                  static_cast<long long>(unset->second));
    ShowReadMsg(text);
    return LoadResult::kFailed;
  }
  return image.Commit();
}

LoadResult ReadJedecFile(TFuseMap& map, const std::string& path) {
  return ReadFileWith(path, "Не могу открыть файл ! *不能打开JED文件!",
                      [&map](std::istream& in) { return ReadJedec(map, in); });
}

bool WriteJedecFile(TFuseMap& map, const std::string& path) {
  int error = 0;
  const bool written = WriteWholeFile(path, [&map](std::ostream& out) {
    out << ToCodePage("Создано Quolvender ver.2*", kCodePageRussian) << "\r\n";
    if (map.fusesPerRow == 32) out << "GAL16V8*\r\n";
    if (map.fusesPerRow == 40) out << "GAL20V8*\r\n";
    if (map.fusesPerRow == 44 && map.rowCount > 131) out << "GAL22V10*\r\n";
    // Other tools take the chip's fuse count from QF.
    if (map.fuseCount > 0) out << "QF" << FuseLimit(map) << "*\r\n";
    const int64_t rows = RowsShown(map);
    // The sum is of the fuses as written: a byte that is no fuse character
    // goes out as its bit 0, and a reader sums what it reads.
    std::string fuses;
    for (int64_t r = 0; r < rows; ++r) {
      char label[32];
      std::snprintf(label, sizeof label, "L%06lld ", static_cast<long long>(r * map.fusesPerRow));
      const std::string row = RowFuses(map, r);
      out << label << row << "*\r\n";
      fuses += row;
    }
    char checksum[16];
    FuseChecksum(map);  // kept for the fuse view
    std::snprintf(checksum, sizeof checksum, "C%04X*\r\n",
                  JedecSum(reinterpret_cast<const uint8_t*>(fuses.data()), int64_t(fuses.size())));
    out << checksum;
    return bool(out);
  }, &error);
  if (!written) ShowMsgAbout("Не могу записать файл !*不能写入文件!", path, error);
  return written;
}

int32_t ParseCpldJedec(TLargePldFileW& file, const TextLines& view, std::span<uint8_t> output,
                       int32_t w) {
  size_t start = 0;
  while (start < view.size() && view[start].rfind("L0000", 0) != 0) ++start;
  if (start == view.size() || w <= 0) {
    ShowMsg("Ошибка формата JEDEC-файла!");
    return 0;
  }
  file.fuseLine = int32_t(start);
  file.blankCount = int32_t(std::count(view[start].begin(), view[start].end(), ' '));

  std::vector<bool> fuses;
  int32_t rows = 0;
  for (size_t i = start; i < view.size(); ++i) {
    const std::string& line = view[i];
    if (line.empty()) continue;
    if (line[0] == 'N') continue;
    if (line[0] == 'E' || line[0] == 'U' || line[0] == 'C') break;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    bool any = false;
    for (size_t k = blank + 1; k < line.size(); ++k) {
      if (line[k] != '0' && line[k] != '1') continue;
      fuses.push_back(line[k] == '1');
      any = true;
    }
    if (any) ++rows;
  }

  const int64_t lanes = w;
  const int64_t bytesPerLane = (int64_t(fuses.size()) + 8 * lanes - 1) / (8 * lanes);
  if (lanes * bytesPerLane > int64_t(output.size())) {
    ShowMsg("Данные JEDEC не помещаются в буфер!*JEDEC数据超出缓冲区!");
    return 0;
  }
  std::fill_n(output.begin(), std::min<size_t>(output.size(), 0xFFFF), 0);
  for (int64_t n = 0; n < lanes; ++n) {
    for (int64_t m = 0; m < bytesPerLane; ++m) {
      uint8_t byte = 0;
      for (int b = 0; b < 8; ++b) {
        const int64_t index = (8 * m + b) * lanes + n;
        if (index < int64_t(fuses.size()) && fuses[size_t(index)]) byte |= uint8_t(1u << b);
      }
      output[size_t(n * bytesPerLane + m)] = byte;
    }
  }
  return rows;
}

int32_t FormatCpldJedec(TLargePldFileW& file, TextLines& view, std::span<const uint8_t> image,
                        int32_t rows, int32_t w) {
  view.clear();
  view.push_back("N Zelmor Ver 3.xxx");
  const int64_t lanes = std::max(w, 0);
  const int64_t rowCount = std::max(rows, 0);
  const int64_t bytesPerLane = (rowCount + 7) / 8;
  auto byteAt = [&](int64_t i) -> uint8_t { return i < int64_t(image.size()) ? image[size_t(i)] : 0; };

  int32_t checksum = 0;
  const int64_t imageBytes = std::min<int64_t>(lanes * bytesPerLane, int64_t(image.size()));
  for (int64_t i = 0; i < imageBytes; ++i) checksum += static_cast<int8_t>(image[size_t(i)]);

  for (int64_t m = 0; m < rowCount; ++m) {
    char label[32];
    std::snprintf(label, sizeof label, "L%06lld ", static_cast<long long>(lanes * m));
    std::string line = label;
    for (int64_t n = 0; n < lanes; ++n) {
      line += char('0' + (byteAt(n * bytesPerLane + m / 8) >> (m % 8) & 1));
    }
    view.push_back(line + "*");
  }
  char sum[16];
  std::snprintf(sum, sizeof sum, "C%04X", unsigned(checksum) & 0xFFFF);
  view.push_back(sum);
  return 0;
}

TextLines ReadTextLines(std::istream& in) {
  TextLines read;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    read.push_back(line);
  }
  return read;
}

bool LoadTextLines(const std::string& path, TextLines& lines) {
  if (KindOfFile(path) != FileKind::kFile) return false;  // a pipe would hold the program
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  TextLines read = ReadTextLines(in);
  if (in.bad()) return false;
  lines = std::move(read);
  return true;
}

bool SaveTextLines(const std::string& path, const TextLines& lines, int* error) {
  return WriteWholeFile(
      path,
      [&lines](std::ostream& out) {
        for (const std::string& line : lines) out << line << "\r\n";
        return bool(out);
      },
      error);
}

void ResetJedec() {
  FuseMap = TFuseMap{};
  LargePldFile = TLargePldFileW{};
  FuseViewLines.clear();
  JedecTextLines.clear();
}
