// What the shell and every device-family module agree on: the one entry of a
// module, the operation codes, the chip description, the directive list that
// tells the shell which operations, option boxes and grids the chip has, and the
// helpers modules build that list with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The one entry of a module: (op, CodeBuffer, ChipInfo at ops 1 and 2 / Options
// after, Directives at ops 1 to 3 / null after) -> ErrorFlag, zero-extended.
using FamilyEntry = int32_t (*)(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);

enum DeviceOp : int32_t {
  kOpSelect = 1,
  kOpDescribe = 2,
  kOpAfterDescribe = 3,
  kOpConfigFromBuffer = 4,
  kOpUnprotect = 20,
  kOpErase = 21,
  kOpBlankCheck = 22,
  kOpWrite = 23,
  kOpVerify = 24,
  kOpWriteConfig = 25,
  kOpProtect = 26,
  kOpRead = 27,
  kOpReadId = 28,
  kOpReadConfig = 29,
  kOpReadCalibration = 30,
  kOpReadData = 31,
  kOpWriteData = 32,
  kOpEraseConfig = 33,
  kOpWriteUserInfo = 34,
  kOpAutoWrite = 40,
};

// Words of a chip description (DeviceInfo), as filled by a module's describe operation.
enum DeviceInfoWord {
  lastCodeAddress = 0,
  dataStart = 1,
  dataSize = 2,
  bufferKind = 3,  // 8 bytes, 16 16-bit words, 1 fuse map, 2 JEDEC text of a JTAG device
  noStamp = 4,
  gndPin = 5,
  pinMaskLow = 6,
  pinMaskHigh = 7,
};
constexpr size_t kDeviceInfoWords = 8;

// The pin-contact mask (bit k-1 = socket pin k) travels in two signed words:
// the low 32 bits, and the mask shifted right by 31 so that bit 31 appears in
// both. Pins 1 to 63 survive the round trip.
void PackPinMask(uint64_t mask, int32_t* info);
uint64_t UnpackPinMask(const int32_t* info);

// The directive list: text pointers into the modules' static texts, ended by an
// entry that begins with "$end".
constexpr size_t kDirectiveCount = 1024;
extern const char* Directives[kDirectiveCount];

// The Go list taken from "$Fonc:".
constexpr size_t kGoListSize = 20;
extern int32_t GoList[kGoListSize];
extern int32_t GoCount;

// Directive list as the shell reads it.
struct GoItem {
  int32_t op;         // first two characters as a decimal number; 0 when they are none
  std::string label;  // from the fourth character on, before LangText
};

struct OptionBox {
  int number;           // 1 to 4
  int32_t defaultItem;  // ninth and tenth characters; 0 when they are no number
  std::string caption;  // from the twelfth character on
  std::vector<std::string> items;
  size_t index;  // position of its "$RadioN" entry in the list
};

struct WordRow {
  std::string name;
  std::string value;  // hexadecimal text, as the module wrote it
};

struct ConfigRow {
  std::string name;       // n=
  std::string valueText;  // v= ("0" when missing)
  int32_t value;          // 1 when valueText is "1"
  std::string label0;     // texts for 0 and 1, before LangText
  std::string label1;
  int32_t combo;      // c=: option box 1..4, 0 none
  int32_t comboMask;  // m=
  int32_t word;       // a=: Options word
  int32_t bit;        // b=
};

struct ParsedDirectives {
  size_t count = 0;    // entries before "$end"
  bool ended = false;  // "$end" found within the list's bounds
  bool hasGo = false;
  std::vector<GoItem> go;  // at most kGoListSize
  bool hasDisTool = false;
  std::string disTool;
  std::vector<OptionBox> boxes;  // every "$Radio1".."$Radio4" in list order
  bool hasWordGrid = false;
  std::string wordCaption;
  std::vector<WordRow> words;  // at most 64
  bool hasGrid = false;
  bool gridRowsMissing = false;  // no entry at all after "$Grid1"
  std::vector<ConfigRow> rows;   // at most 64
  bool hasDisShow = false;
  int32_t disShow = 0;

  // Whether "$DisTool:" disables the single-operation command op (21..29).
  bool Disables(int32_t op) const;
};

constexpr size_t kWordGridRows = 64;
constexpr size_t kConfigRows = 64;

// Reads at most `count` entries; a null entry ends the list like "$end".
ParsedDirectives ParseDirectives(const char* const* list, size_t count = kDirectiveCount);

// The text after the first occurrence of key ("n=", "a=", ...) in a configuration
// row, up to the next ','; "0" when the key does not occur.
std::string RowField(const std::string& row, const char* key);
// A row field's number: decimal, or hexadecimal after "0x" or "$"; 0 when none.
int32_t RowNumber(const std::string& text);

// Seven word-grid entries for the address range 0..last: start, end and buffer
// start, which the shell keeps in Options [64], [65] and [66]. Returns 7.
int32_t MakeValueList(int32_t last, const char** out);

// Fills a directive list from entry 0 and never writes past its last entry,
// which stays free for "$end".
class DirectiveBuilder {
 public:
  explicit DirectiveBuilder(const char** list, size_t capacity = kDirectiveCount) : list_(list), capacity_(capacity) {}

  void Add(const char* entry);
  // Every entry of a fixed list before its "$end", at most `limit` of them.
  void CopyFixed(const char* const* fixed, size_t limit = 1000);
  // The seven entries of MakeValueList.
  void AddValueList(int32_t last);
  // "$Grid1:" and the rows of the set whose header begins with the digit v:
  // the entries after the header while they begin with ':' or above and are not
  // "$end". No such set: "$Grid1:" alone.
  void AddConfigSet(const char* const* sets, int32_t v);
  // Appends "$end"; returns the number of entries written, "$end" included.
  int32_t End();

  size_t size() const { return size_; }

 private:
  const char** list_;
  size_t capacity_;
  size_t size_ = 0;
};

// Back to the start-up values (tests): directives, Go list.
void ResetContractState();
