// The frame every device-family module is built on, whatever its subsystem
// (memory, PIC, 8051, AVR, logic): the entry switch, the selection with its one
// row choice and its one check of the device line, the describe step, and the
// small helpers every family needs. A subsystem frame (memory_frame.h, and the
// PIC, 8051 and AVR frames to come) adds only what its chips share; a module
// file keeps its chip table, its key table and the handlers that differ.
//
// A module is, in this order:
//   1. its state: `struct XState : FrameState { ... }` (or the subsystem's
//      state, e.g. MemoryState), the family's working fields as members. The
//      frame's entry is typed on it, so handlers take `XState&`: no casts.
//   2. its chip table (`constexpr Row kXRows[]`, row 0 the placeholder, and the
//      working copy `Row X_Table[N]` that every selection refills), and its key
//      table: `constexpr DeviceKey kXKeys[] = {{"len=", KeyKind::kSize, 0, 1,
//      0x10000, true}, ...}`: every key= it reads, what it is, default, range,
//      whether required. The frame reads and checks each one at selection; the
//      module reads the checked value with `s.Key("len=")`, never DeviceParam.
//   3. choose (`bool X_Choose(XState&)`): runs after the keys are read; picks
//      the row with SelectRow (a RowRule moves ChipIndex on newer programmers,
//      ChipIndex + 10 on models 3100 and up; a module that forces its row sets
//      ChipIndex first), notes the chip's socket pins (for keys that name a
//      pin) and checks what the key table cannot (a page larger than the chip,
//      an odd size): a failed check returns Refuse(s, KeyRefusal(...)). It
//      sends nothing.
//   4. set-up (`void X_Init(XState&)`): runs only after every check passed and
//      is the first to talk to the programmer (configuration, levels, ground,
//      picture).
//   5. chip (`ChipDescription X_Chip(const XState&)`): DeviceInfo of the
//      selected chip (byte or word image, data area at any offset, any ground
//      pin); the fixed list, the address range and the grid sets cfg= chooses
//      go in DirectiveParts (pickList where the fixed list differs by device).
//   6. one handler per operation (`void X_Write(XState&)`), in a FamilyOp table:
//      it ends as the family does, and every early return after power went on
//      with PowerDown() (VPP, then VCC) or FailAt(address, value); then the
//      Family record that ties it together:
//        constexpr Family<XState> kX{.keys = kXKeys, .choose = X_Choose,
//            .setUp = X_Init, .chip = X_Chip, .lists = {...}, .ops = kXOps};
//        const FamilyFacts X_Facts{1, N - 1, kXKeys};
//        int32_t X_Entry(...) { return RunFamilyEntry(X_State, kX, op, buffer, arg, directives); }
//
// What the frame guarantees: a refused selection (variant without a row, a key
// missing or out of range, a pin key naming ground, VCC or a pin off the chip,
// cfg= naming no grid set, a check of choose) shows its message, sends nothing,
// and every later operation fails with the same message until a good selection.
// ErrorFlag, ErrorAddress and ErrorValue are 0 when a handler starts. An
// operation without a handler fails as not supported; op 4 without one leaves
// ErrorFlag 1 without a word (the buffer loader's "nothing taken").
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/device_keys.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "link/bitstream.h"
#include "link/link_state.h"

// What every module's state starts with. Zero at start, static for the run.
struct FrameState {
  uint8_t* buffer = nullptr;  // CodeBuffer of the last call
  int32_t* arg = nullptr;     // DeviceInfo at select and describe, Options after
  bool selected = false;      // the last selection can be served
  std::string refusal;        // why it cannot, said again by every operation
  ChipPins pins;              // the chosen chip's socket pins (choose sets them)
  std::span<const DeviceKey> keyTable;
  KeyValues keys;
  std::span<const char* const> gridRows;  // the rows of the grid set cfg= names

  // The checked value of a key of the module's table (its default when the line
  // did not give it). A name the table lacks is a programming error: abort.
  int32_t Key(std::string_view name) const;
  // Whether the device line gave the key.
  bool Given(std::string_view name) const;
};

template <class S>
using StateHandler = void (*)(S&);

template <class S>
struct FamilyOp {
  int32_t op;
  StateHandler<S> run;
};

// DeviceInfo of the selected chip; a refused selection reports all zeros. Word
// 7 is derived from the mask.
struct ChipDescription {
  int32_t lastCodeAddress = 0;  // last code-buffer offset of the code area (byte, or last byte of a word image)
  int32_t dataStart = 0;        // buffer offset of the data area; 0 = none
  int32_t dataSize = 0;         // bytes of the data area; 0 = none
  int32_t bufferKind = kByteBuffer;
  int32_t noStamp = 0;
  int32_t gndPin = 0;           // any socket pin, or 100 / 101 for the pin pairs
  uint64_t contactMask = 0;     // bit k-1 = socket pin k; 0 = no contact check
  static constexpr int32_t kByteBuffer = 8;
  static constexpr int32_t kWordBuffer = 16;
};

// The directive list after the fixed one: the address range (Options [64],
// [65], [66], from MakeValueList of the last code address) and the grid set
// cfg= names ("$Grid1:" and its rows; "$Grid1:" alone when refused).
struct DirectiveParts {
  const char* const* fixedList = nullptr;
  bool addressRange = false;
  const char* const* configSets = nullptr;  // headers "0: ...", "1: ...", rows, "$end"
};

// A module, as the frame runs it. `choose`, `chip` and `setUp` see the state of
// their own module; a module without one of them has nothing to do there.
template <class S>
struct Family {
  std::span<const DeviceKey> keys;
  bool (*choose)(S&) = nullptr;               // row and checks; sends nothing
  void (*setUp)(S&) = nullptr;                // after a good choice: the first traffic
  ChipDescription (*chip)(const S&) = nullptr;  // called only for a selected chip
  DirectiveParts lists;
  // A fixed list chosen per device (by DeviceHasOption or a key); it must not
  // look at the row, which a refused selection does not have.
  const char* const* (*pickList)(const S&) = nullptr;
  std::span<const FamilyOp<S>> ops;
  // The logic of a programmer that takes no configuration which the selected
  // line runs on, asked after choose; none (nearly every module) needs its
  // configuration, and its lines are refused on such a programmer.
  BuiltInLogic (*builtIn)(const S&) = nullptr;
};

// --- Selection ---------------------------------------------------------------

// Why a line is refused on a programmer that cannot take the configuration its
// module needs (the models up to 853 before firmware 5): its commands would
// reach nothing there, and no reply would come.
constexpr const char* kNoConfiguration =
    "Программатор не поддерживает этот режим: он не загружает конфигурацию, которую требует эта ИМС"
    "*编程器不支持此模式: 它不加载此芯片所需的配置";

// Refuses the selection with `message` (ShowMsg now, LogLine at every later
// operation); returns false for `return Refuse(s, ...)`.
bool Refuse(FrameState& s, std::string message);

// How a family picks its row from ChipIndex. Row 0 is the placeholder in most
// tables (firstRow 1). Some families keep a second set of rows for newer
// programmers: ChipIndex below `shiftBelow` moves up by `shiftBy` on models
// `shiftFromModel` and up (ChipIndex + 10 on 3100 and up), and the moved value
// stays in ChipIndex for every later operation.
struct RowRule {
  int32_t firstRow = 1;
  int32_t shiftFromModel = 0;
  int32_t shiftBelow = 0;
  int32_t shiftBy = 0;
  // The in-circuit cable's variant below firstRow, which only the shift makes a
  // row: an older model refuses it naming the model the cable needs.
  int32_t cableVariant = -1;
};

// Applies the rule's shift to ChipIndex; the row index, or -1 with the
// selection refused naming the variant when the table has no such row.
int32_t ChooseVariant(FrameState& s, size_t rowCount, const RowRule& rule);
// The refusal of a variant that names no chip.
std::string VariantRefusal(int32_t variant);

// The table is rebuilt from `rows` at every selection; then the row of
// ChipIndex (after the rule's shift), or nullptr with the selection refused
// when there is none or `serves` says the row names no chip.
template <class Row, size_t N>
Row* SelectRow(FrameState& s, Row (&table)[N], const Row (&rows)[N], bool (*serves)(const Row&) = nullptr,
               const RowRule& rule = {}) {
  std::copy(rows, rows + N, table);
  const int32_t k = ChooseVariant(s, N, rule);
  if (k < 0) return nullptr;
  if (serves != nullptr && !serves(table[k])) {
    Refuse(s, VariantRefusal(k));
    return nullptr;
  }
  return &table[k];
}

// For `builtIn` of a module whose every line drives the socket pins one
// command at a time.
template <class S>
constexpr BuiltInLogic OnSocketPins(const S&) {
  return BuiltInLogic::kSocketPins;
}

// --- Operations --------------------------------------------------------------

// VPP off, then VCC off: how every operation ends, and every early return after
// power went on.
void PowerDown();
// A failure at a chip address: power down, ErrorFlag 1, ErrorAddress, ErrorValue.
void FailAt(uint32_t address, uint8_t value);
// A failure said in the log: ErrorFlag 1.
void FailWith(const std::string& text);
// The chip answered other identification bytes than its device line's first
// n: power down, both named in the log. The operator may go on with it as past
// bad pins (true); else, and always in continuous mode, ErrorFlag and false.
bool WrongChipGoesOn(const uint8_t* expected, const uint8_t* read, size_t n);
// Whether the chosen device line carries identification bytes.
bool LineCarriesId();
// The chip's identification `read` against the device line's first n bytes:
// equal, or another chip the operator goes on with (WrongChipGoesOn). Every
// family that can read its chip's identification calls it before erase, write
// and Go.
bool IdAccepted(const uint8_t* read, size_t n);
// Before an erase where the family's lock hides the identification, which then
// reads `hidden` in every byte: the erase is the only way to clear the lock, so
// such a chip goes on with the log saying it may be protected, and
// *hiddenByLock asks the caller to compare the identification after the erase
// (IdAccepted). Any other answer is compared as IdAccepted does.
bool IdAcceptedBeforeErase(const uint8_t* read, size_t n, uint8_t hidden, bool* hiddenByLock);
// "Операция не поддерживается!": what the chip has not got (a data area, say)
// is refused, never reported done.
void FailNotSupported();
// --- Protection ----------------------------------------------------------------

// What a read, blank check or verify says of a chip whose lock hides its
// memory, where the chip's lock can be read.
constexpr const char* kChipLocked = "ИМС защищена!*芯片已加密!";
// Where it cannot: what the chip answered is what a locked chip answers.
constexpr const char* kMaybeLocked = "Возможно не снята защита ИМС!*器件可能加了密!";
// The result note of a lock the chip gives no way to read back: nothing showed
// it was written, so the note says only that it was not checked.
constexpr const char* kLockNotChecked = "Защита не проверена: прочитать её нельзя*加密未经校验: 无法读回";
// The result notes of a write and a configuration write the family cannot
// read back from the chip.
constexpr const char* kWriteNotReadBack = "Запись не проверена чтением*写入未经读回校验";
constexpr const char* kConfigNotChecked = "Конфигурация не проверена: прочитать её нельзя*配置未经校验: 无法读回";
// kChipLocked logged, power down, ErrorFlag with the lock byte as read in
// ErrorValue: the lock refused the step, no address failed.
void FailLocked(uint8_t lock);

// The item chosen in option box `box` (1..4, Options [127 + box]) when the box
// has it; else "Превышен диапазон!" and ErrorFlag (an item outside the box would
// make the operation do nothing).
bool ItemChosen(const FrameState& s, int box, int32_t items, int32_t& item);

// The bits of Options [word] that the chosen grid set names (b= of its rows
// with a=word), those whose name `named` accepts when given: what the chip
// keeps of that word, and what a configuration write must read back.
uint32_t GridBits(const FrameState& s, int32_t word, bool (*named)(std::string_view name) = nullptr);

// --- Small helpers -----------------------------------------------------------

// Copies a name into a fixed row field, cut to the field less its NUL.
template <size_t N>
constexpr void CopyName(char (&field)[N], const char* name) {
  for (size_t i = 0; i + 1 < N && name[i] != '\0'; ++i) field[i] = name[i];
}

// --- The entry ---------------------------------------------------------------

// Steps of the entry that do not depend on the module's type.
bool BeginSelection(FrameState& s, std::span<const DeviceKey> keys);
// Refuses the line when the connected programmer cannot run it: it takes no
// configuration and `builtIn` is not the logic it was built with.
bool RunsOnThisProgrammer(FrameState& s, BuiltInLogic builtIn);
bool EndSelection(FrameState& s, const DirectiveParts& lists);
void Describe(const FrameState& s, const ChipDescription& chip, const DirectiveParts& parts, int32_t* info,
              const char** directives);
bool BeginOperation(FrameState& s, int32_t op, bool handled);

// The body of every module's FamilyEntry: keeps buffer and arg, then select (1),
// describe (2), nothing for 3, or the operation's handler.
template <class S>
int32_t RunFamilyEntry(S& s, const Family<S>& family, int32_t op, uint8_t* buffer, int32_t* arg,
                       const char** directives) {
  s.buffer = buffer;
  s.arg = arg;
  if (op == kOpSelect) {
    uint64_t served = 0;
    for (const FamilyOp<S>& h : family.ops)
      if (h.op >= 0 && h.op < 64) served |= uint64_t{1} << h.op;
    NoteServedOperations(served);
    // A line the module cannot serve says why first; then whether the
    // programmer can run what the module needs.
    if (BeginSelection(s, family.keys) && (family.choose == nullptr || family.choose(s)) &&
        RunsOnThisProgrammer(s, family.builtIn == nullptr ? BuiltInLogic::kNone : family.builtIn(s)) &&
        EndSelection(s, family.lists) && family.setUp != nullptr)
      family.setUp(s);
  } else if (op == kOpDescribe) {
    if (arg == nullptr || directives == nullptr) return ErrorFlag;
    DirectiveParts parts = family.lists;
    if (family.pickList != nullptr) parts.fixedList = family.pickList(s);
    Describe(s, s.selected && family.chip != nullptr ? family.chip(s) : ChipDescription{}, parts, arg, directives);
  } else if (op != kOpAfterDescribe) {
    const FamilyOp<S>* handler = nullptr;
    for (const FamilyOp<S>& h : family.ops) {
      if (h.op == op) {
        handler = &h;
        break;
      }
    }
    if (BeginOperation(s, op, handler != nullptr)) handler->run(s);
  }
  return ErrorFlag;  // zero-extended
}
