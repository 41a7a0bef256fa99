/*
 * Loads a library of logic-chip types and tests the chip in the socket against it through the
 * programmer's ports. PrepareIcTester sets up the hardware and has SelectIcSeries load a library;
 * after that IcTestSelected runs one type and IcSearch runs them all. Both set the supply, ground
 * and VCC pin first, let RunIcTypeTest feed the vectors to ApplyIcVector, and finish with
 * SelectIcVccPin(0) and SetAllPins(255). Library, selection and results are shared through
 * IcTester, whose message tells the operator the outcome.
 */
#include "shell/ic_tester.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

IcTesterState IcTester;

// Bytes b1 and b2 of a type's first vector, with the socket pin each pair stands for. The library
// compiler writes its pairs from this same table.
const IcVccPair kIcVccPairs[4] = {{0x20, 0x40, 27}, {0x20, 0x80, 28}, {0x22, 0x00, 30}, {0x00, 0x24, 32}};

const char* const kIcSeriesItems[3] = {"74xxx", "40xxx", "45xxx"};
const char* const kIcLibraryFiles[3] = {"TTL74.LIB", "CMOS40.LIB", "CMOS45.LIB"};
const char* const kIcSupplyItems[4] = {"Питание=5.0V", "Питание=4.2V", "Питание=3.3V", "Питание=2.5V"};
const int32_t kIcSupplyMv[4] = {5000, 4400, 3300, 2500};

namespace {

constexpr uint8_t kLatchRegister = 0x15;
// Vectors that are not compared pile up in the command buffer; past this length it is sent before
// more are added.
constexpr uint32_t kFlushAbove = 0x8000;
constexpr int kGroundPin = 20;
constexpr int kSearchVccPin = 27;
constexpr size_t kNumberBytes = 5;  // header bytes 0..4 hold the digits

void SetMessage(const std::string& text) {
  IcTester.message = text;
  if (IcTester.messageChanged) IcTester.messageChanged();
}

std::string TypeName(int series, int32_t number) {
  // A series outside 0 to 2 falls back to the first format. In series 0, number 4 gives 74xx04 and
  // number 138 gives 74xx138.
  static const char* const kFormats[3] = {"74xx%02d", "40%02d", "45%02d"};
  char text[32];
  std::snprintf(text, sizeof text, kFormats[series >= 0 && series < 3 ? series : 0], int(number));
  return text;
}

// "%d" over the header's digit bytes: blanks, then at least one digit.
bool ReadTypeNumber(const uint8_t* header, int32_t& number) {
  size_t i = 0;
  while (i < kNumberBytes && header[i] == ' ') ++i;
  // The bound is tested before header[i] is read, as five blanks leave i at 5. At most five digits
  // follow, so number stays within 99999.
  if (i == kNumberBytes || header[i] < '0' || header[i] > '9') return false;
  number = 0;
  for (; i < kNumberBytes && header[i] >= '0' && header[i] <= '9'; ++i) number = number * 10 + (header[i] - '0');
  return true;
}

// Walks the records of a library image; "" when they are well formed, else the
// message (both languages) saying what is wrong.
std::string ParseLibrary(const std::vector<uint8_t>& image, const std::string& name, int series,
                         std::vector<IcType>& types, std::vector<std::string>& names) {
  if (image.size() > kIcLibraryMaxBytes) {
    return "Файл " + name + " больше 30000 байт!*文件" + name + "超过30000字节!";
  }
  size_t at = 0;
  while (at < image.size() && image[at] != kIcEndMark) {
    const std::string offset = std::to_string(at);
    if (types.size() == kIcMaxTypes) return "В " + name + " больше 1000 типов!*" + name + "中的型号超过1000个!";
    const std::string pastEnd = "Запись по смещению " + offset + " в " + name + " выходит за конец файла!*" + name +
                                "中偏移" + offset + "处的记录超出文件末尾!";
    if (image.size() - at < kIcHeaderBytes) return pastEnd;
    IcType type{};
    if (!ReadTypeNumber(&image[at], type.number)) {
      return "Запись по смещению " + offset + " в " + name + " без номера типа!*" + name + "中偏移" + offset +
             "处的记录没有型号!";
    }
    type.offset = int32_t(at);
    type.vectorCount = image[at + kIcCountByte];
    // The count is a single byte, so the sum cannot overflow; 3 vectors put end 27 bytes after the
    // header.
    size_t end = at + kIcHeaderBytes + kIcVectorBytes * size_t(type.vectorCount);
    if (end > image.size()) return pastEnd;
    const uint8_t* vectors = &image[at + kIcHeaderBytes];
    // A repeat replays the two vectors before it; the first two have none.
    for (int k = 0; k < type.vectorCount && k < 2; ++k) {
      if (vectors[kIcVectorBytes * size_t(k)] & kIcRepeat) {
        const std::string typeName = TypeName(series, type.number);
        return "В " + name + " у типа " + typeName + " повтор без двух векторов перед ним!*" + name + "中型号" +
               typeName + "的重复向量前面没有两个向量!";
      }
    }
    if (type.vectorCount > 0) type.vccPin = uint8_t(IcVccPinOf(vectors[1], vectors[2]));
    types.push_back(type);
    names.push_back(TypeName(series, type.number));
    at = end;
  }
  // Running out of bytes and meeting the end mark both stop the loop; only the first leaves at
  // outside the image.
  if (at >= image.size()) return "В " + name + " нет конечной записи 'E'!*" + name + "缺少结束记录'E'!";
  return "";
}

uint8_t* Vector(int32_t offset, int k) {
  if (offset < 0 || k < 0) return nullptr;
  size_t at = size_t(offset) + kIcHeaderBytes + kIcVectorBytes * size_t(k);
  if (at + kIcVectorBytes > IcTester.library.size()) return nullptr;
  return &IcTester.library[at];
}

void SetSupplyLevel() {
  int item = IcTester.supply >= 0 && IcTester.supply < 4 ? IcTester.supply : 0;
  SetVccLevel(kIcSupplyMv[item]);
}

void ZeroPorts() {
  WritePort(1, 0);
  WritePort(2, 0);
  WritePort(3, 0);
}

}  // namespace

int IcVccPinOf(uint8_t b1, uint8_t b2) {
  for (const IcVccPair& pair : kIcVccPairs) {
    if (pair.b1 == b1 && pair.b2 == b2) return pair.pin;
  }
  return 0;
}

// Drops bit 11 from the drive word (v[3], v[4]) and the expect word (v[6], v[7]) and moves the
// higher bits down one. With b3 = 0x01 and b4 = 0x1A, b4 becomes 0x02 | 0x08 | 0x80 = 0x8A and b3
// becomes 0. b4 is worked out first because it takes the low bit of b3. A second pass would shift
// the bits again, so each vector gets one.
void RepackIcVector(uint8_t* v) {
  for (int high : {3, 6}) {
    uint8_t& b3 = v[high];
    uint8_t& b4 = v[high + 1];
    b4 = uint8_t((b4 & 0x07) | ((b4 >> 1) & 0x78) | ((b3 & 1) ? 0x80 : 0));
    b3 = uint8_t(b3 >> 1);
  }
}

IcTesterCaptions IcCaptions() {
  if (LanguageFlag == 1) return {"退出", "测试", "自动探测型号", "搜索结果", "选择型号"};
  return {"Вых.", "Тест", "Поиск ", "Найден", "Выбор "};
}

bool IcTesterAvailable() {
  if (Model() <= 853) {
    ShowMsg("В этом режиме устройства не проверяются!");
    return false;
  }
  return true;
}

void PrepareIcTester() {
  LoadFpgaBitstream("ictest.bit");
  // A pin map leaves pin-test mode as detection or the self-test left it: on,
  // and then no vector would reach the chip.
  SetPinTestMode(0);
  SetVppLevel(0);
  SetVccLevel(5000);
  ResetProgrammerPins();
  SelectIcSeries(ChipIndex >= 0 && ChipIndex < 3 ? int(ChipIndex) : 0);
}

// Builds everything in locals and moves it into IcTester only after the parse succeeds, so a
// failed load changes the message and leaves the earlier library in place.
bool LoadIcLibrary(const std::string& name) {
  // Never opened unless a file: a pipe would hold the tester.
  if (const std::string why = WhyNotAFile(ProgramFolder + name); !why.empty()) {
    SetMessage(ProgramFolder + name + ": " + why);
    return false;
  }
  std::ifstream file(ProgramFolder + name, std::ios::binary);
  if (!file) {
    SetMessage(LangText("Нет библиотечного файла!"));
    return false;
  }
  // One byte past the limit is enough to tell a file that is too large.
  std::vector<uint8_t> image;
  char byte;
  while (image.size() <= kIcLibraryMaxBytes && file.get(byte)) image.push_back(uint8_t(byte));

  std::vector<IcType> types;
  std::vector<std::string> names;
  std::string problem = ParseLibrary(image, name, IcTester.series, types, names);
  if (!problem.empty()) {
    SetMessage(LangText(problem));
    return false;
  }

  // A type without vectors shows in the list and fails every test.
  for (size_t i = types.size(); i-- > 0;) {
    // Walking from the end lets a run of empty types take over the values of the next type with
    // vectors: if the third has pin 28, the second gets it and then the first, and IcSearch needs
    // no VCC switch between them. An empty type at the very end keeps its own values.
    if (types[i].vectorCount == 0 && i + 1 < types.size()) {
      types[i].offset = types[i + 1].offset;
      types[i].vccPin = types[i + 1].vccPin;
    }
  }
  for (const IcType& type : types) {
    for (int k = 0; k < type.vectorCount; ++k) {
      uint8_t* v = &image[size_t(type.offset) + kIcHeaderBytes + kIcVectorBytes * size_t(k)];
      // A repeat holds its count in v[4] and v[5], which repacking would spoil. Empty types share
      // an offset with a later type but have no vectors to loop over, so no record is repacked
      // twice.
      if (!(v[0] & kIcRepeat)) RepackIcVector(v);
    }
  }
  IcTester.library = std::move(image);
  IcTester.types = std::move(types);
  IcTester.typeNames = std::move(names);
  // The selection names a type of this library, so Test runs what the field shows.
  IcTester.selected = 0;
  IcTester.number = IcTester.typeNames.empty() ? "" : IcTester.typeNames[0];
  return true;
}

void SelectIcSeries(int series) {
  if (series < 0 || series > 2) return;
  IcTester.series = series;
  LoadIcLibrary(kIcLibraryFiles[series]);
}

int SelectIcVccPin(int pin) {
  SendParam(0x15, uint8_t(pin));
  return 1;
}

int ApplyIcVector(int32_t offset, int vector) {
  uint8_t* v = Vector(offset, vector);
  if (!v) return 0;
  if (++IcTester.appliedVectors % 16 == 0) SetMessage(std::to_string(IcTester.appliedVectors));

  WritePort(2, v[4]);
  WritePort(1, v[5]);
  WritePort(3, v[3]);
  WriteRegister(kLatchRegister, 0xFF);
  if (CommandLength > kFlushAbove) FlushCommands();
  // Neither kind is compared, so nothing is read back and the commands may wait in the buffer. A
  // compared vector is flushed first, since it has to reach the chip before the reply is read.
  if (v[0] & (kIcRepeat | kIcApplyOnly)) return 1;

  FlushCommands();
  // The reply gets the same two bits below, so they always match: an expected 0x02 becomes 0xC2,
  // and so does a reply of 0x42. The change stays in the library, and repeating it alters nothing.
  v[6] |= 0xC0;  // port 3 has no pins on its two top bits
  PutCmd1(0x04);
  PutCmd1(0x03);
  PutCmd1(0x02);
  ReadReply64(ReplyBuffer);
  return (ReplyBuffer[0] | 0xC0) == v[6] && ReplyBuffer[1] == v[7] && ReplyBuffer[2] == v[8] ? 1 : 0;
}

// Returns 0 at the first mismatch without applying the rest, and 0 for an index outside the list
// or a type without vectors.
int RunIcTypeTest(int type) {
  if (type < 0 || size_t(type) >= IcTester.types.size()) return 0;
  const IcType& t = IcTester.types[size_t(type)];
  if (t.vectorCount == 0) return 0;
  IcTester.appliedVectors = 0;
  for (int k = 0; k < t.vectorCount; ++k) {
    const uint8_t* v = Vector(t.offset, k);
    if (!v) return 0;
    if (v[0] & kIcRepeat) {
      // With a count of 14 and the repeat at k = 5, vectors 3 and 4 are applied 14 times each, 28
      // applications in all. The results of the replay are not used; the loop has already been
      // through both vectors once.
      int count = v[4] << 8 | v[5];
      for (int i = 0; i < count && k >= 2; ++i) {
        ApplyIcVector(t.offset, k - 2);
        ApplyIcVector(t.offset, k - 1);
      }
    } else if (ApplyIcVector(t.offset, k) == 0) {
      return 0;
    }
  }
  SetMessage(std::to_string(t.vectorCount));
  return 1;
}

void IcTestSelected() {
  if (IcTester.types.empty()) {
    SetMessage(LangText("В библиотеке нет типов!*库中没有型号!"));
    return;
  }
  // The fallback to type 0 is valid because an empty library has already returned above.
  if (IcTester.selected < 0 || size_t(IcTester.selected) >= IcTester.types.size()) IcTester.selected = 0;
  const IcType& type = IcTester.types[size_t(IcTester.selected)];

  SetSupplyLevel();
  SetAllPins(255);
  SetGndPin(kGroundPin);
  SetVppLevel(0);
  SetVppPin(0);

  SelectIcVccPin(0);
  SelectIcVccPin(type.vccPin);
  ZeroPorts();
  IcTester.vccPin = type.vccPin;
  SelectIcVccPin(IcTester.vccPin);
  PutCmd1(0x1B);

  if (RunIcTypeTest(IcTester.selected) == 1) {
    SetMessage("OK!");
    MessageBeep(kBeepOk);
  } else {
    SetMessage("Битая!");
  }
  SelectIcVccPin(0);
  SetAllPins(255);
}

void IcSearch() {
  SetSupplyLevel();
  SetAllPins(255);
  SetGndPin(kGroundPin);
  SelectIcVccPin(kSearchVccPin);
  ZeroPorts();
  IcTester.hits.clear();
  if (IcTester.selected < 0 || size_t(IcTester.selected) >= IcTester.types.size()) IcTester.selected = 0;
  IcTester.hitCount = 0;

  // Every type of the library, the last ones included.
  for (size_t i = 0; i < IcTester.types.size(); ++i) {
    const IcType& type = IcTester.types[i];
    // The VCC pin is switched only where it differs from that of the type before, with pin 0
    // selected ahead of the new one.
    if (i == 0 || type.vccPin != IcTester.types[i - 1].vccPin) {
      SelectIcVccPin(0);
      SelectIcVccPin(type.vccPin);
      IcTester.vccPin = type.vccPin;
    }
    if (RunIcTypeTest(int(i)) == 1) {
      IcTester.hits.push_back(IcTester.typeNames[i]);
      // The first hit becomes the selection and later ones only join the list: with hits at 4 and
      // 9, selected is 4 and hitCount 2.
      if (IcTester.hitCount == 0) {
        IcTester.number = IcTester.typeNames[i];
        IcTester.selected = int(i);
      }
      ++IcTester.hitCount;
    }
  }

  if (IcTester.hitCount == 1) {
    SetMessage(LangText("Найдено одно устройство."));
    MessageBeep(kBeepOk);
  } else if (IcTester.hitCount >= 2) {
    char text[96];
    std::snprintf(text, sizeof text, "Найдено %d ИМС подобной логики.", IcTester.hitCount);
    SetMessage(LangText(text));
    MessageBeep(kBeepOk);
  } else {
    SetMessage(LangText("Не найдено!*没有找到!"));
    IcTester.hits.clear();
    IcTester.number = " ";
  }
  SelectIcVccPin(0);
  SetAllPins(255);
}

void IcSelectType(int index) {
  // Selection and number change together; an index outside the list leaves both as they are.
  if (index < 0 || size_t(index) >= IcTester.typeNames.size()) return;
  IcTester.selected = index;
  IcTester.number = IcTester.typeNames[size_t(index)];
}

void IcTesterClosed() { PowerOffAll(); }

// Replaces the whole state, the library and the messageChanged callback included, so both have to
// be set up again before the next test.
void ResetIcTester() { IcTester = IcTesterState(); }
