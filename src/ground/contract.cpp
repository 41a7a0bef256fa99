/*
 * Implements the directive list from both sides: DirectiveBuilder writes it for a module, and
 * ParseDirectives turns it into structures for the shell. The list is an array of text pointers in
 * which an entry beginning with '$' opens a section and "$end" closes the whole. Parsing first
 * finds the end, then searches for each section from the start, so sections may come in any order.
 * The pin mask's packing and the number formats of grid rows are handled here too.
 */
#include "ground/contract.h"

#include <cstdio>
#include <cstring>

const char* Directives[kDirectiveCount];
int32_t GoList[kGoListSize];
int32_t GoCount = 0;

void PackPinMask(uint64_t mask, int32_t* info) {
  info[pinMaskLow] = static_cast<int32_t>(static_cast<uint32_t>(mask));
  // Pin 32 is bit 31: it sets the top bit of the low word and bit 0 of this one. Pin 63, bit 62,
  // lands in this word's top bit.
  info[pinMaskHigh] = static_cast<int32_t>(static_cast<uint32_t>(mask >> 31));
}

uint64_t UnpackPinMask(const int32_t* info) {
  // The cast to uint32_t keeps a negative word from spreading its sign over the upper 32 bits.
  uint64_t high = static_cast<uint32_t>(info[pinMaskHigh]);
  // Bit 31 is dropped here because the high word brings it back.
  uint64_t low = static_cast<uint32_t>(info[pinMaskLow]) & 0x7FFFFFFFu;
  return (high << 31) | low;
}

namespace {

bool StartsWith(const char* entry, const char* prefix) { return std::strncmp(entry, prefix, std::strlen(prefix)) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of at most `width` characters; 0 when there are none.
int32_t LeadingNumber(const char* text, size_t width) {
  int32_t n = 0;
  for (size_t k = 0; k < width && IsDigit(text[k]); ++k) n = n * 10 + (text[k] - '0');
  return n;
}

std::string From(const char* entry, size_t offset) {
  // The length is checked first, so a short entry gives an empty text instead of a read past its
  // terminator.
  return std::strlen(entry) > offset ? std::string(entry + offset) : std::string();
}

// Where the list proper ends: its "$end", a null entry, or the bound.
size_t ListEnd(const char* const* list, size_t count, bool& ended) {
  for (size_t i = 0; i < count; ++i) {
    // A null or the bound stops the list without setting ended; only "$end" does that.
    if (list[i] == nullptr) return i;
    if (StartsWith(list[i], "$end")) {
      ended = true;
      return i;
    }
  }
  return count;
}

// Index of the first entry before end that begins with keyword, or end.
size_t FindSection(const char* const* list, size_t end, const char* keyword) {
  for (size_t i = 0; i < end; ++i)
    if (StartsWith(list[i], keyword)) return i;
  return end;
}

// The next entry beginning with '$' closes a section, so no item or row can begin with it.
bool InSection(const char* const* list, size_t i, size_t end) { return i < end && list[i][0] != '$'; }

ConfigRow ParseConfigRow(const std::string& text) {
  ConfigRow row;
  row.name = RowField(text, "n=");
  row.valueText = RowField(text, "v=");
  row.value = row.valueText == "1" ? 1 : 0;
  row.label0 = RowField(text, "0=");
  row.label1 = RowField(text, "1=");
  std::string l = RowField(text, "l=");
  // RowField gives "0" for a missing key, so a row without "l=" gets the default labels as well,
  // wherever a label is missing or "0".
  if (l == "0" || l == "1") {
    if (row.label0 == "0") row.label0 = "Сброшен";
    if (row.label1 == "0") row.label1 = "Установлен";
  }
  row.combo = RowNumber(RowField(text, "c="));
  row.comboMask = RowNumber(RowField(text, "m="));
  row.word = RowNumber(RowField(text, "a="));
  row.bit = RowNumber(RowField(text, "b="));
  return row;
}

}  // namespace

bool ParsedDirectives::Disables(int32_t op) const {
  // A search for the two digits: "21,23" disables 21 and 23 but not 22.
  return op >= 21 && op <= 29 && disTool.find(std::to_string(op)) != std::string::npos;
}

ParsedDirectives ParseDirectives(const char* const* list, size_t count) {
  ParsedDirectives d;
  // Keeps a larger count from reaching past the size of Directives.
  if (count > kDirectiveCount) count = kDirectiveCount;
  size_t end = ListEnd(list, count, d.ended);
  d.count = end;

  size_t i = FindSection(list, end, "$Fonc");
  if (i < end) {
    d.hasGo = true;
    for (size_t j = i + 1; InSection(list, j, end) && d.go.size() < kGoListSize; ++j)
      d.go.push_back({LeadingNumber(list[j], 2), From(list[j], 3)});
  }

  i = FindSection(list, end, "$DisTool");
  if (i < end) {
    d.hasDisTool = true;
    if (InSection(list, i + 1, end)) d.disTool = list[i + 1];
  }

  for (size_t j = 0; j < end; ++j) {
    const char* e = list[j];
    // The prefix test comes first, so e[6] is at worst the terminator, which fails the range.
    if (!StartsWith(e, "$Radio") || e[6] < '1' || e[6] > '4') continue;
    // "$Radio2:03:Speed" gives box 2, default item 3 and the caption "Speed".
    OptionBox box{e[6] - '0', std::strlen(e) > 8 ? LeadingNumber(e + 8, 2) : 0, From(e, 11), {}, j};
    for (size_t k = j + 1; InSection(list, k, end); ++k) box.items.emplace_back(list[k]);
    d.boxes.push_back(std::move(box));
  }

  i = FindSection(list, end, "$Gridw:");
  if (i < end) {
    d.hasWordGrid = true;
    d.wordCaption = From(list[i], 7);
    // A name without its value ends the grid.
    for (size_t j = i + 1; InSection(list, j, end) && InSection(list, j + 1, end) && d.words.size() < kWordGridRows;
         j += 2)
      d.words.push_back({list[j], list[j + 1]});
  }

  i = FindSection(list, end, "$Grid1");
  if (i < end) {
    d.hasGrid = true;
    // True only if the list stops at a null or the bound right after the header; "$Grid1:"
    // followed by "$end" is a grid without rows.
    d.gridRowsMissing = i + 1 == end && !d.ended;
    for (size_t j = i + 1; InSection(list, j, end) && d.rows.size() < kConfigRows; ++j)
      d.rows.push_back(ParseConfigRow(list[j]));
  }

  i = FindSection(list, end, "$DisShow");
  if (i < end) {
    d.hasDisShow = true;
    if (InSection(list, i + 1, end)) d.disShow = RowNumber(list[i + 1]);
  }
  return d;
}

std::string RowField(const std::string& row, const char* key) {
  size_t at = row.find(key);
  if (at == std::string::npos) return "0";
  at += std::strlen(key);
  size_t comma = row.find(',', at);
  return row.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
}

int32_t RowNumber(const std::string& text) {
  size_t k = 0;
  bool negative = false;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
  unsigned base = 10;
  if (text.compare(k, 2, "0x") == 0 || text.compare(k, 2, "0X") == 0) {
    base = 16;
    k += 2;
  } else if (k < text.size() && text[k] == '$') {
    base = 16;
    k += 1;
  }
  // A lone sign or prefix, such as "-" or "0x", counts as no number.
  if (k == text.size()) return 0;
  uint64_t value = 0;
  for (; k < text.size(); ++k) {
    char c = text[k];
    unsigned digit;
    if (IsDigit(c))
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;  // not a number as a whole
    value = value * base + digit;
    // Checked after each digit, so value stays within 32 bits before the next step and the 64-bit
    // product cannot overflow.
    if (value > 0xFFFFFFFFu) return 0;
  }
  // Hexadecimal takes all 32 bits; decimal stays within the signed range.
  if (base == 10 && value > 0x7FFFFFFFu) return 0;
  // "$1F" gives 31, and "0xFFFFFFFF" gives -1.
  int32_t result = static_cast<int32_t>(static_cast<uint32_t>(value));
  // Negated as unsigned, since negating the lowest int32_t would overflow.
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(result)) : result;
}

int32_t MakeValueList(int32_t last, const char** out) {
  // Static because the list keeps only the pointer; a later call changes the text in lists built
  // earlier. Eight hex digits and the terminator fill it.
  static char endText[9] = "ffffffff";
  // 0x1FFF becomes "01fff"; a longer value takes up to eight digits.
  std::snprintf(endText, sizeof endText, "%05x", static_cast<uint32_t>(last));
  out[0] = "$Gridw:Адресное пространство <HEX>";
  out[1] = "Начальный адрес:";
  out[2] = "00000";
  out[3] = "Конечный адрес:";
  out[4] = endText;
  out[5] = "Старт буфера";
  out[6] = "00000";
  return 7;
}

void DirectiveBuilder::Add(const char* entry) {
  // A null is skipped because it would end the list for the reader. With a capacity of 4, entries
  // 0 to 2 can be filled; further ones are dropped without notice. Only the pointer is stored, so
  // the text must outlive the list.
  if (entry != nullptr && size_ + 1 < capacity_) list_[size_++] = entry;
}

void DirectiveBuilder::CopyFixed(const char* const* fixed, size_t limit) {
  for (size_t i = 0; i < limit && fixed[i] != nullptr && !StartsWith(fixed[i], "$end"); ++i) Add(fixed[i]);
}

void DirectiveBuilder::AddValueList(int32_t last) {
  // This array may be local, as Add copies the pointers out of it.
  const char* entries[7];
  MakeValueList(last, entries);
  for (const char* e : entries) Add(e);
}

void DirectiveBuilder::AddConfigSet(const char* const* sets, int32_t v) {
  constexpr size_t kSearchLimit = 1000;
  Add("$Grid1:");
  if (v < 0 || v > 9) return;  // a set header is one digit
  size_t i = 0;
  while (i < kSearchLimit && sets[i] != nullptr && !StartsWith(sets[i], "$end") && sets[i][0] != '0' + v) ++i;
  // The bound is tested before sets[i] is read.
  if (i == kSearchLimit || sets[i] == nullptr || StartsWith(sets[i], "$end")) return;
  // Digits sort below ':', so the next set's header ends this one. The unsigned cast lets rows
  // that begin with a non-ASCII byte count as rows.
  for (++i; i < kSearchLimit && sets[i] != nullptr && !StartsWith(sets[i], "$end") &&
            static_cast<unsigned char>(sets[i][0]) >= ':';
       ++i)
    Add(sets[i]);
}

int32_t DirectiveBuilder::End() {
  if (capacity_ == 0) return 0;
  // Add always leaves this slot free. The size stays as it was, so an Add after End would
  // overwrite the mark.
  list_[size_] = "$end";
  return static_cast<int32_t>(size_ + 1);
}

void ResetContractState() {
  for (auto& entry : Directives) entry = nullptr;
  for (auto& op : GoList) op = 0;
  GoCount = 0;
}
