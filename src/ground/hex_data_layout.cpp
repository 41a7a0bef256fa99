/*
 * Moves a chip's data area between its place in a HEX file and its place in CodeBuffer, and
 * gathers the extra places a HEX save adds. ChipHexDataLayout turns the chip's settings into a
 * bounds-checked layout that the other functions rely on. PackHexData rearranges a ScratchImage,
 * so it has to run before Commit copies that image out. For a save, SpreadHexData reads the data
 * area back from CodeBuffer, and HexConfigPlaces builds its bytes from Options and CodeBuffer.
 */
#include "ground/hex_data_layout.h"

#include <algorithm>
#include <cstdio>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"

int32_t HexDataAddress = 0;
int32_t HexDataStep = kHexDataSpread;
HexConfigLayout HexConfig;

namespace {

constexpr int64_t kLastOffset = int64_t(kCodeBufferSize) - 1;

const char kSpreadText[] =
    "Данные EEPROM из HEX-файла: по байту на слово с адреса %05Xh (так пишут ассемблеры и компиляторы)*"
    "HEX文件中的EEPROM数据: 从%05Xh开始每字一个字节 (汇编器和编译器的格式)";
const char kPackedText[] =
    "Данные EEPROM из HEX-файла: подряд с адреса %05Xh*HEX文件中的EEPROM数据: 从%05Xh开始连续存放";

// An empty range counts as not inside, so a size of 0 switches off whatever is being checked.
bool Inside(int64_t first, int64_t count) { return first >= 0 && count > 0 && first + count - 1 <= kLastOffset; }

void LogLayout(const char* format, int64_t address) {
  char text[256];
  // Each layout text holds the address once per language half, hence the same argument twice.
  const unsigned at = unsigned(address);
  std::snprintf(text, sizeof text, format, at, at);
  LogLine(text);
}

}  // namespace

std::optional<HexDataLayout> ChipHexDataLayout() {
  const int64_t file = HexDataAddress;
  const int64_t start = ChipInfo[dataStart];
  const int64_t bytes = ChipInfo[dataSize];
  // Any step but 1 becomes 2, so later code has two cases to handle.
  const int64_t step = HexDataStep == 1 ? 1 : kHexDataSpread;
  // The file range is step times as long as the data: 256 data bytes at step 2 need 512 bytes
  // inside the buffer.
  if (file <= 0 || start <= 0 || !Inside(start, bytes) || !Inside(file, step * bytes)) return std::nullopt;
  return HexDataLayout{uint32_t(file), start, bytes, step};
}

void PackHexData(ScratchImage& image, int64_t shift) {
  const std::optional<HexDataLayout> layout = ChipHexDataLayout();
  if (!layout) return;
  const int64_t first = int64_t{layout->fileAddress} + shift;
  const int64_t data = layout->dataStart + shift;
  // The layout was checked without the shift, which can push either range out of the buffer.
  // Leaving here, before Take, keeps the image as loaded.
  if (!Inside(first, layout->step * layout->bytes) || !Inside(data, layout->bytes)) return;

  // Taking the bytes out first lets the two ranges overlap and keeps Commit from also writing them
  // at their file address.
  std::vector<std::optional<uint8_t>> taken = image.Take(first, layout->step * layout->bytes);
  if (layout->step == 1) {
    bool any = false;
    for (int64_t i = 0; i < layout->bytes; ++i) {
      if (!taken[size_t(i)]) continue;
      any = true;
      image.Store(data + i, *taken[size_t(i)]);
    }
    if (any) LogLayout(kPackedText, layout->fileAddress);
    return;
  }
  bool any = false;
  bool spread = true;  // every high byte the file gives is 0
  for (size_t k = 0; k < taken.size(); ++k) {
    if (!taken[k]) continue;
    any = true;
    // Odd positions are the high bytes. One that the file leaves out does not count against the
    // spread layout; a single non-zero one does.
    if (k % 2 == 1 && *taken[k] != 0) spread = false;
  }
  if (any && spread) {
    for (int64_t i = 0; i < layout->bytes; ++i) {
      // Bytes taken from positions 0, 2 and 4 land at data + 0, 1 and 2; the zeros between them
      // are dropped.
      if (taken[size_t(2 * i)]) image.Store(data + i, *taken[size_t(2 * i)]);
    }
    LogLayout(kSpreadText, layout->fileAddress);
    return;
  }
  // Not the toolchains' layout: every byte back where the file put it.
  for (size_t k = 0; k < taken.size(); ++k) {
    // Take cleared the marks of these bytes, so storing them again does not count as differing.
    if (taken[k]) image.Store(first + int64_t(k), *taken[k]);
  }
  if (image.Holds(data, data + layout->bytes - 1)) LogLayout(kPackedText, layout->dataStart);
}

// CodeBuffer is indexed unchecked, so the layout must be one ChipHexDataLayout has bounded. The
// zeroed vector supplies the byte after each data byte at step 2.
std::vector<uint8_t> SpreadHexData(const HexDataLayout& layout) {
  std::vector<uint8_t> spread(size_t(layout.step * layout.bytes), 0x00);
  for (int64_t i = 0; i < layout.bytes; ++i) spread[size_t(layout.step * i)] = CodeBuffer[layout.dataStart + i];
  return spread;
}

std::array<uint16_t, 4> UserIdWords(uint32_t id) {
  std::array<uint16_t, 4> words{};
  // The shifts are 12, 8, 4 and 0. Eight bits are kept, so a digit above the fourth shows in the
  // first word: 0x51234 starts with 0x51.
  for (size_t k = 0; k < words.size(); ++k) words[k] = uint16_t((id >> (12 - 4 * k)) & 0xFF);
  return words;
}

namespace {

// Words as a save writes them: each value's low bytes first, zeros after.
std::vector<uint8_t> WordBytes(const uint32_t* values, size_t count, int32_t bytesEach) {
  // With bytesEach 4, the value 0x3FFF becomes FF 3F 00 00; bits above the low sixteen are
  // dropped.
  std::vector<uint8_t> bytes(count * size_t(bytesEach), 0x00);
  for (size_t k = 0; k < count; ++k)
    for (int32_t b = 0; b < std::min(bytesEach, 2); ++b)
      bytes[k * size_t(bytesEach) + size_t(b)] = uint8_t(values[k] >> (8 * b));
  return bytes;
}

}  // namespace

std::vector<HexPlace> HexConfigPlaces(int64_t last) {
  const HexConfigLayout& c = HexConfig;
  std::vector<HexPlace> places;
  if (c.configAt < 0) return places;
  if (c.idAt >= 0) {
    const std::array<uint16_t, 4> ids = UserIdWords(uint32_t(Options[64]));
    const uint32_t values[4] = {ids[0], ids[1], ids[2], ids[3]};
    places.push_back({c.idAt, WordBytes(values, 4, 2)});
  }
  if (c.keptAt >= 0 && Inside(c.keptAt, c.keptBytes))
    places.push_back({c.keptAt, std::vector<uint8_t>(CodeBuffer + c.keptAt, CodeBuffer + c.keptAt + c.keptBytes)});
  std::vector<uint32_t> values;
  // The limit of 64 stops short of Options [64], which holds the user ID.
  for (int32_t k = 0; k < c.configWords && size_t(k) < 64; ++k) values.push_back(uint32_t(Options[k]));
  // Band-gap bits are the chip's own: a file never carries them to another chip.
  if (!values.empty()) values[0] |= c.factoryBits;
  places.push_back({c.configAt, WordBytes(values.data(), values.size(), c.bytesEach)});
  // A data area the toolchains put nowhere else travels where it lies.
  const int64_t data = ChipInfo[dataStart];
  if (!ChipHexDataLayout() && data > 0 && Inside(data, ChipInfo[dataSize]))
    places.push_back({data, std::vector<uint8_t>(CodeBuffer + data, CodeBuffer + data + ChipInfo[dataSize])});

  // A place that starts at or before `last` is dropped whole, not trimmed. One without bytes, as
  // configWords 0 gives, fails Inside and goes too.
  std::erase_if(places,
                [&](const HexPlace& p) { return p.offset <= last || !Inside(p.offset, int64_t(p.bytes.size())); });
  std::sort(places.begin(), places.end(), [](const HexPlace& a, const HexPlace& b) { return a.offset < b.offset; });
  return places;
}
