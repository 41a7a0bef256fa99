#include "shell/buffer_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

#include "shell/file_format.h"
#include "shell/jedec.h"
#include "shell/line_reader.h"
#include "shell/operations.h"
#include "shell/settings_file.h"
#include "shell/project_file.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"

std::string FileFormatExt;

namespace {

constexpr int64_t kLastOffset = static_cast<int64_t>(kCodeBufferSize) - 1;  // 0x2000000

const char kOverflowText[] = "Данные превысили размер буфера!*数据超出缓冲区大小!";
const char kAtLineText[] = "Строка %d.*第%d行.";
const char kBadChecksumText[] = "Строка %d: неверная контрольная сумма!*第%d行: 校验和错误!";
const char kTruncatedText[] = "Строка %d: запись оборвана!*第%d行: 记录不完整!";
const char kNonHexText[] = "Строка %d: недопустимый символ в записи!*第%d行: 记录中有非法字符!";
const char kBadLengthText[] = "Строка %d: неверная длина записи!*第%d行: 记录长度错误!";
const char kUnknownTypeText[] = "Строка %d: неизвестный тип записи!*第%d行: 未知的记录类型!";
const char kNoEndText[] =
    "Строка %d: файл кончился без записи конца, он может быть обрезан!*"
    "第%d行: 文件没有结束记录, 可能不完整!";
const char kCannotWriteText[] = "Не могу записать файл !*不能写入文件!";
const char kJedecOnlyText[] =
    "Файл не записан: формат .jed только для ИМС с JEDEC-файлом!*文件未保存: .jed格式只用于JEDEC器件!";

void FillRange(int64_t first, int64_t last, uint8_t value) {
  first = std::max<int64_t>(first, 0);
  last = std::min(last, kLastOffset);
  if (first <= last) std::memset(CodeBuffer + first, value, size_t(last - first + 1));
}

// Fill mode of the dialog over the chip's code and data area. The data area is
// filled where it lies, also when it does not follow the code area.
void ApplyFillMode() {
  if (FileFormat.fillMode != kFillZero && FileFormat.fillMode != kFillOnes) return;
  const uint8_t value = FileFormat.fillMode == kFillZero ? 0x00 : 0xFF;
  FillRange(0, int64_t{ChipInfo[lastCodeAddress]} + ChipInfo[dataSize], value);
  if (ChipInfo[dataSize] > 0 && ChipInfo[dataStart] > 0) {
    FillRange(ChipInfo[dataStart], int64_t{ChipInfo[dataStart]} + ChipInfo[dataSize] - 1, value);
  }
}

void ReportOverflow(int line) {
  LogLine(kOverflowText);
  LogLine(AtLine(kAtLineText, line));
}

// One record's bytes as hex pairs. A line end or the end of the file before the
// last pair is a truncated record; nothing of it is stored.
bool ReadRecordBytes(LineReader& in, uint8_t* bytes, int count, int line) {
  for (int i = 0; i < count; ++i) {
    int value = 0;
    for (int half = 0; half < 2; ++half) {
      int c = in.Get();
      int digit = HexDigitValue(c);
      if (digit < 0) {
        bool truncated = c == EOF || c == '\r' || c == '\n';
        LogLine(AtLine(truncated ? kTruncatedText : kNonHexText, line));
        return false;
      }
      value = value << 4 | digit;
    }
    bytes[i] = uint8_t(value);
  }
  return true;
}

int32_t ToLoadedEnd(int64_t highest) { return highest < 0 ? 0 : int32_t(highest); }

// Binary files are read in slices of this size.
constexpr size_t kBinarySlice = 1 << 16;

bool WriteBinaryFile(const std::string& path, const uint8_t* data, int64_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (count > 0) out.write(reinterpret_cast<const char*>(data), count);
  out.close();
  return bool(out);
}

// Last offset a saver writes: CodeEnd within the buffer (-1: nothing).
int64_t SaveLast() { return std::min<int64_t>(CodeEnd, kLastOffset); }

void FinishBinaryLoad() {
  ViewStart = 0;
  if (CodeEnd <= 0) CodeEnd = LoadedEnd;
  RefreshViews();
}

// Opens DataFileName for a binary load; reports when it cannot.
bool LoadBinaryFile(int32_t mask, int32_t lane, int32_t skip) {
  std::ifstream in(DataFileName, std::ios::binary);
  if (!in) {
    ShowMsg("Не могу открыть файл ! *不能打开Bin文件!");
    return false;
  }
  ReadBinary(in, mask, lane, skip);
  FinishBinaryLoad();
  return true;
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

int32_t ReadIntelHex(std::istream& stream) {
  ApplyFillMode();
  LineReader in(stream);
  int64_t segmentBase = 0;
  int64_t linearBase = 0;
  int64_t highest = -1;
  int previous = 0;
  uint8_t record[260];  // count, address (2), type, up to 255 data bytes, checksum
  for (;;) {
    int c = in.Get();
    if (c == EOF) {
      // Every writer ends with the end record; without it the file was cut short.
      LogLine(AtLine(kNoEndText, in.Line()));
      break;
    }
    // A record starts only at the start of a line.
    if (c != ':' || previous >= 0x20) {
      previous = c;
      continue;
    }
    const int line = in.Line();
    if (!ReadRecordBytes(in, record, 1, line)) break;
    const int count = record[0];
    if (!ReadRecordBytes(in, record + 1, count + 4, line)) break;
    unsigned sum = 0;
    for (int i = 0; i < count + 5; ++i) sum += record[i];
    if ((sum & 0xFF) != 0) {
      LogLine(AtLine(kBadChecksumText, line));
      break;
    }
    previous = ':';  // the next record must follow a line end
    if (count == 0) break;  // the end record (or any empty record) ends the file

    const int64_t address = (record[1] << 8 | record[2]) + linearBase + segmentBase;
    if (address > int64_t{uint32_t(AddressBase)} + 0x2000001) {
      ReportOverflow(line);
      return 0;
    }
    const int type = static_cast<int8_t>(record[3]);
    if (type >= 6) {
      ShowMsg("Ош.формата!");
      LogLine(AtLine(kAtLineText, line));
      break;
    }
    if (type == 1) break;
    if (type == 2 || type == 4) {
      if (count != 2) {
        LogLine(AtLine(kBadLengthText, line));
        break;
      }
      int64_t value = record[4] << 8 | record[5];
      (type == 4 ? linearBase : segmentBase) = value << (type == 4 ? 16 : 4);
      continue;
    }
    if (type != 0) continue;  // start addresses and the like carry nothing to store

    const int64_t first = int64_t{LoadOffset} + address - int64_t{uint32_t(AddressBase)};
    bool overflow = false;
    for (int i = 0; i < count; ++i) {
      int64_t offset = first + i;
      if (offset < 0) continue;
      if (offset > kLastOffset) {
        overflow = true;
        break;
      }
      CodeBuffer[offset] = record[4 + i];
      highest = std::max(highest, offset);
    }
    if (overflow) {
      ReportOverflow(line);
      break;
    }
  }
  LoadedEnd = ToLoadedEnd(highest);
  return LoadedEnd;
}

int32_t ReadSRecord(std::istream& stream) {
  ApplyFillMode();
  LineReader in(stream);
  int64_t highest = -1;
  bool overflowLogged = false;
  uint8_t record[256];  // count, then count bytes: address, data, checksum
  for (;;) {
    int c = in.Get();
    if (c == EOF) break;  // a file without its termination record ends here
    if (c != 'S') continue;
    const int line = in.Line();
    const int type = in.Get();
    if (type < '0' || type > '9') {
      bool truncated = type == EOF || type == '\r' || type == '\n';
      LogLine(AtLine(truncated ? kTruncatedText : kUnknownTypeText, line));
      break;
    }
    if (!ReadRecordBytes(in, record, 1, line)) break;
    const int count = record[0];
    if (!ReadRecordBytes(in, record + 1, count, line)) break;
    unsigned sum = 0;
    for (int i = 0; i <= count; ++i) sum += record[i];
    if ((sum & 0xFF) != 0xFF) {
      LogLine(AtLine(kBadChecksumText, line));
      break;
    }
    // Address bytes of the data (1..3) and termination (7..9) records; 0 for the rest.
    static constexpr int kAddressBytes[10] = {0, 2, 3, 4, 0, 0, 0, 4, 3, 2};
    const int addressBytes = kAddressBytes[type - '0'];
    if (count < addressBytes + 1) {
      LogLine(AtLine(kBadLengthText, line));
      break;
    }
    if (type >= '7') break;
    if (addressBytes == 0) continue;  // header and count records

    int64_t address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | record[1 + i];
    if (address > 0x2000001) {
      ReportOverflow(line);
      return 0;
    }
    const int dataCount = count - addressBytes - 1;
    const uint8_t* data = record + 1 + addressBytes;
    const int64_t first = int64_t{LoadOffset} + address;
    for (int i = 0; i < dataCount; ++i) {
      int64_t offset = first + i;
      if (offset < 0) continue;
      if (offset > kLastOffset) {
        // The read goes on (later records may fit); one line tells the operator.
        if (!overflowLogged) ReportOverflow(line);
        overflowLogged = true;
        break;
      }
      CodeBuffer[offset] = data[i];
      highest = std::max(highest, offset);
    }
  }
  LoadedEnd = ToLoadedEnd(highest);
  return LoadedEnd;
}

int32_t ReadBinary(std::istream& stream, int32_t mask, int32_t lane, int32_t skip) {
  ApplyFillMode();
  mask &= 3;
  lane &= 3;
  std::streambuf* in = stream.rdbuf();
  int64_t next = LoadOffset;  // where the next stored byte goes
  int64_t j = 0;              // input byte number after the header
  int64_t toSkip = std::max(skip, 0);
  std::vector<char> slice(kBinarySlice);
  bool full = false;
  while (!full && in != nullptr) {
    std::streamsize got = in->sgetn(slice.data(), std::streamsize(slice.size()));
    if (got <= 0) break;
    for (std::streamsize k = 0; k < got; ++k) {
      if (toSkip > 0) {
        --toSkip;
        continue;
      }
      if ((j++ & mask) != lane) continue;
      // Stops only when a byte to store does not fit: a lane of a file larger
      // than the buffer is read as far as the buffer holds it.
      if (next > kLastOffset) {
        LogLine(kOverflowText);
        full = true;
        break;
      }
      if (next >= 0) CodeBuffer[next] = static_cast<uint8_t>(slice[k]);
      ++next;
    }
  }
  // -1 when nothing landed in the buffer (an offset below 0 that the file never passed).
  LoadedEnd = int32_t(std::clamp<int64_t>(next - 1, -1, kLastOffset));
  return LoadedEnd;
}

namespace {

// Device addresses past 4 GiB have no Intel HEX form.
bool FitsIntelHex(int32_t last, uint32_t base) { return last < 0 || uint64_t{base} + uint64_t(last) <= 0xFFFFFFFFu; }

}  // namespace

bool WriteIntelHex(std::ostream& out, const uint8_t* data, int32_t last, uint32_t base) {
  if (!FitsIntelHex(last, base)) return false;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char line[96];
  auto put = [&](char*& p, unsigned byte) {
    *p++ = kDigits[byte >> 4 & 0xF];
    *p++ = kDigits[byte & 0xF];
  };
  unsigned upperWritten = 0;  // a file starts in the lowest 64 KiB
  for (int64_t p = 0; p <= last;) {
    const uint32_t address = base + uint32_t(p);
    // A record never crosses a 64 KiB boundary: its address has 16 bits.
    const int n = int(std::min<int64_t>({32, int64_t{last} - p + 1, 0x10000 - (address & 0xFFFF)}));
    const unsigned upper = address >> 16;
    if (upper != upperWritten) {
      char* q = line;
      std::memcpy(q, ":02000004", 9);
      q += 9;
      put(q, upper >> 8 & 0xFF);
      put(q, upper & 0xFF);
      put(q, (0x100 - ((upper & 0xFF) + (upper >> 8) + 6)) & 0xFF);
      *q++ = '\r';
      *q++ = '\n';
      out.write(line, q - line);
      upperWritten = upper;
    }
    char* q = line;
    *q++ = ':';
    unsigned sum = unsigned(n) + (address & 0xFF) + (address >> 8 & 0xFF);
    put(q, unsigned(n));
    put(q, address >> 8 & 0xFF);
    put(q, address & 0xFF);
    put(q, 0);
    for (int i = 0; i < n; ++i) {
      put(q, data[p + i]);
      sum += data[p + i];
    }
    put(q, (0x100 - (sum & 0xFF)) & 0xFF);
    *q++ = '\r';
    *q++ = '\n';
    out.write(line, q - line);
    p += n;
  }
  out << ":00000001FF";
  return true;
}

void LoadHexFile() {
  std::ifstream in(DataFileName, std::ios::binary);
  if (!in) {
    ShowMsg("Не могу открыть файл ! *不能打开HEX文件!");
    return;
  }
  ReadIntelHex(in);
  ViewStart = 0;
  RefreshViews();
}

void LoadSRecordFile() {
  std::ifstream in(DataFileName, std::ios::binary);
  if (!in) {
    ShowMsg("Не могу открыть файл ! *不能打开S文件!");
    return;
  }
  ReadSRecord(in);
  ViewStart = 0;
  RefreshViews();
}

void LoadBinary(int32_t mask, int32_t lane) { LoadBinaryFile(mask, lane, 0); }

// The header is dropped as it is read, so the image lands at LoadOffset and no
// byte outside the load moves.
void LoadCdsFile() { LoadBinaryFile(0, 0, 2); }

void LoadJedecOrSvf() {
  switch (ChipInfo[bufferKind]) {
    case 1:
      ReadJedecFile(FuseMap, DataFileName);
      RefreshViews();
      break;
    case 2:
      if (!LoadTextLines(DataFileName, JedecTextLines)) {
        ShowMsg("Не могу открыть файл ! *不能打开JED文件!");
        return;
      }
      RefreshViews();
      break;
    default:
      ShowMsg("Сначала выберите устр-во а потом файл !*要先选择器件，然后打开文件!");
  }
}

bool SaveIntelHex() {
  // At the device addresses: the file reloads to the same offsets under the same base.
  const int32_t last = int32_t(SaveLast());
  const uint32_t base = uint32_t(AddressBase);
  bool written = false;
  if (FitsIntelHex(last, base)) {  // checked first: a refused save leaves the old file
    std::ofstream out(DataFileName, std::ios::binary | std::ios::trunc);
    written = out && WriteIntelHex(out, CodeBuffer, last, base);
    out.close();
    written = written && bool(out);
  }
  if (!written) ShowMsg(kCannotWriteText);
  return written;
}

bool SaveBinary() {
  if (WriteBinaryFile(DataFileName, CodeBuffer, SaveLast() + 1)) return true;
  ShowMsg(kCannotWriteText);
  return false;
}

std::string UpperExtension(const std::string& path) {
  size_t name = path.find_last_of('/');
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) {
    if (c >= 'a' && c <= 'z') c = char(c - 0x20);
  }
  return ext;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t name = path.find_last_of('/');
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name) return path + ext;
  return path.substr(0, dot) + ext;
}

int LoadFileByExt(const std::string& path, int32_t offset) {
  FileFormatExt = UpperExtension(path);
  // A project is no data file: a refused one leaves the name as it was.
  if (FileFormatExt == ".ZPJ") {
    LoadProject(path);  // a project that loads comes first in the recent files
    return 1;
  }
  DataFileName = path;
  if (FileFormatExt == ".JED") {
    LoadJedecOrSvf();
    return 1;
  }
  if (FileFormatExt == ".SVF") return 1;

  PrepareForFile();
  char start[16];
  std::snprintf(start, sizeof start, "%05X", static_cast<unsigned>(offset));
  FileFormat.startText = start;
  ShowFileFormatDialog();
  FileFormatExt = FileFormat.chosenFormat;

  const std::string& f = FileFormatExt;
  if (f == ".HEX" || f == ".MHX") {
    LoadHexFile();
  } else if (f == ".BIN") {
    LoadBinary(FileFormat.laneMask, FileFormat.lane);
  } else if (f == ".CDS") {
    LoadCdsFile();
  } else if (f == ".S" || f == ".S1" || f == ".S2" || f == ".S3" || f == ".S19") {
    LoadSRecordFile();
  }
  SetMainCaption(path);
  AddRecentFile(path);
  ProjectChangeFlags = 1;
  ConfigFromLoadedBuffer();
  return 1;
}

std::string SavePresetName() {
  if (!DataFileName.empty()) return DataFileName;
  if (!ProjectFileName.empty()) return ProjectFileName;
  return "_Noname";
}

int SaveFilterIndex(const std::string& name) {
  size_t name_start = name.find_last_of('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos || dot < name_start ? "" : name.substr(dot);
  if (ext == ".HEX") return 2;
  if (ext == ".JED") return 3;
  return 1;
}

namespace {

bool SaveByKind(const std::string& name, int filter) {
  switch (ChipInfo[bufferKind]) {
    case 1:
      DataFileName = ChangeFileExt(name, ".JED");
      return WriteJedecFile(FuseMap, DataFileName);
    case 2:
      DataFileName = ChangeFileExt(name, ".JED");
      if (!SaveTextLines(DataFileName, JedecTextLines)) {
        ShowMsg(kCannotWriteText);
        return false;
      }
      return true;
  }
  if (filter == 1) {
    DataFileName = ChangeFileExt(name, ".BIN");
    return SaveBinary();
  }
  if (filter == 2) {
    DataFileName = ChangeFileExt(name, ".HEX");
    return SaveIntelHex();
  }
  // A byte buffer has no JEDEC form; the operator must not take the save for done.
  ShowMsg(kJedecOnlyText);
  return false;
}

}  // namespace

bool SaveBufferFile(const std::string& name, int filter) {
  const std::string before = DataFileName;
  if (SaveByKind(name, filter)) return true;
  // The buffer still holds the file it came from, not one that was never written.
  DataFileName = before;
  return false;
}

void ResetBufferFiles() { FileFormatExt.clear(); }
