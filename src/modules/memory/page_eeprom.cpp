#include "modules/memory/page_eeprom.h"

#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/id_check.h"
#include "modules/memory/jedec_flash.h"
#include "modules/memory/parallel_shared.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr const char* kOutOfRange = "Превышен диапазон!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";

// A8 and up on the socket, by pin-out: 32-pin chips (WE on 35) to A18; 28-pin
// ones A14 on pin 7; the 32-pin HN58C256A, whose WE sits on 33, to A13.
constexpr int8_t k32PinHighPins[] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
constexpr int8_t k28PinHighPins[] = {31, 30, 27, 29, 8, 32, 7};
constexpr int8_t kA8ToA13Pins[] = {31, 30, 27, 29, 8, 32};
constexpr int kPin35 = 35;
constexpr int kVccPin28 = 34;

constexpr int32_t kClearMv = 12000;  // OE of the chip clear
constexpr int kSpeedItems = 3;       // standard, medium, slow
constexpr int kFirstSpeedWaits = 2;  // long waits after a page at "Стандартная"
constexpr uint8_t kCmdUploadedPage = 0x4F;  // 0x4F 0x19 n_hi n_lo: the uploaded block's first n bytes as one page load
constexpr uint8_t kUploadedPageLoad = 0x19;
constexpr int kProtectionWaits = 2;  // long waits for the write the protection command starts
constexpr int kClearWaits = 2;       // 0x1C each: the WE pulse of the chip clear, and after it
constexpr int kEraseWaits = 2;       // 0x1C each: the software chip erase

struct CommandWrite {
  uint32_t address;
  uint8_t data;
};
constexpr CommandWrite kProtectOn[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}};
constexpr CommandWrite kProtectOff[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                                        {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x20}};
constexpr CommandWrite kChipErase[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                                       {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}};

std::span<const int8_t> HighPins(const ChipRow& row) {
  if (row.programPin == kPin35) return k32PinHighPins;
  if (row.vccPin == kVccPin28) return k28PinHighPins;
  return kA8ToA13Pins;
}

uint8_t WriteStrobe(const ChipRow& row) { return row.programPin == kPin35 ? kCmdStrobe35 : kCmdStrobe33; }

// Write enable goes high before the chip has power, so that CE and OE never
// make a write cycle of whatever the pins held; the flash ignores writes for a
// while after its supply comes up.
bool PowerOn(const PageEepromState& s) {
  SetPinHigh(s.row->programPin);
  if (!PowerUp(s.row->vccPin)) return false;
  QueueRun(kCmdLongWait, s.style->powerOnWaits);
  return true;
}

void EndPowered() {
  ShowProgress(-1);
  PowerDown();
}

void ReadMode(PageEepromState& s, uint32_t address) {
  SetPortMode(s.readMode);
  PageEepromSetAddress(s, address);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
}

// The write takes whole pages: every buffer byte of the last page, past the
// range's end too, must lie in the code buffer.
bool TakePagedRange(const PageEepromState& s, AddressRange& range) {
  if (!TakeAddressRange(s, range)) return false;
  const uint32_t lastTaken = range.end | (s.pageSize - 1);
  if (uint64_t{range.bufferStart} + (lastTaken - range.start) < kCodeBufferSize) return true;
  FailWith(kOutOfRange);
  return false;
}

// One page: CE strobes (0x53) with write enable held low and OE high, then the
// write-cycle waits, all in one transfer so the load stays within the chip's
// byte-load time.
void LoadPage(PageEepromState& s, const AddressRange& range, uint32_t page, int waits) {
  const int we = s.row->programPin;
  // The page goes to the programmer's memory first: its load must not wait on the upload.
  const bool uploaded = s.style->uploadPages && UploadBlock(&RangeByte(s, range, page), s.pageSize) == s.pageSize;
  SetPortMode(s.writeMode);
  PageEepromSetAddress(s, page);
  SetPinHigh(kMemCePin);
  SetPinHigh(kMemOePin);
  SetPinLow(we);
  if (uploaded) {
    PutCmd4(kCmdUploadedPage, kUploadedPageLoad, static_cast<uint8_t>(s.pageSize >> 8),
            static_cast<uint8_t>(s.pageSize & 0xFF));
  } else {
    for (uint32_t i = 0; i < s.pageSize; ++i) PutCmd2(kCmdPageLoad, RangeByte(s, range, page + i));
  }
  SetPinHigh(we);
  QueueRun(kCmdLongWait, waits);
  FlushCommands();
}

// The page's in-range bytes as the chip holds them now; a chip still writing
// answers with DATA polling and differs.
bool ReadBackPage(PageEepromState& s, const AddressRange& range, uint32_t page) {
  ReadMode(s, page);
  if (!FetchBlock(page, ReplyBuffer)) return false;
  for (uint32_t i = 0; i < s.pageSize; ++i) {
    const uint32_t a = page + i;
    if (range.Holds(a) && RangeByte(s, range, a) != ReplyBuffer[i]) {
      ReportMismatch(a, ReplyBuffer[i]);
      return false;
    }
  }
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  return true;
}

void CommandWrites(PageEepromState& s, std::span<const CommandWrite> writes) {
  for (const CommandWrite& w : writes) {
    PageEepromSetAddress(s, w.address);
    WritePort(2, w.data);
    PutCmd1(WriteStrobe(*s.row));
  }
}

// The chip's first kilobyte must read as `expected`: a chip still busy answers
// with DATA polling, one that took a stray byte differs.
bool FirstBlockHolds(PageEepromState& s, const uint8_t* expected) {
  ReadMode(s, 0);
  if (!FetchBlock(0, ReplyBuffer)) return false;
  for (uint32_t i = 0; i < kMemBlock; ++i) {
    if (ReplyBuffer[i] == expected[i]) continue;
    ReportMismatch(i, ReplyBuffer[i]);
    return false;
  }
  return true;
}

// Software data protection on or off: the command writes start a page load in
// which the first page (less its last byte) goes back with its own bytes; the
// chip writes it and changes its protection at the end of that write.
void Protection(PageEepromState& s, std::span<const CommandWrite> commands, bool pauseBeforeRead) {
  if (!PowerOn(s)) return;
  if (pauseBeforeRead) QueueRun(kCmdWait1C, s.style->commandPause);
  uint8_t copy[kMemBlock];
  ReadMode(s, 0);
  if (!FetchBlock(0, copy)) return;
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueRun(kCmdWait1C, s.style->commandPause);
  CommandWrites(s, commands);
  SetPinLow(kMemCePin);
  PageEepromSetAddress(s, 0);
  const uint8_t strobe = WriteStrobe(*s.row);
  const uint32_t pageBytes = s.style->wholeCommandPage ? s.pageSize : s.eeprom->pageMask;
  for (uint32_t i = 0; i < pageBytes; ++i) {
    WritePort(2, copy[i]);
    PutCmd1(strobe);
    PutCmd1(kCmdNextAddress);
  }
  SetPinHigh(kMemCePin);
  QueueRun(kCmdLongWait, kProtectionWaits);
  SetPinLow(kMemOePin);
  FlushCommands();
  if (!FirstBlockHolds(s, copy)) return;
  PowerDown();
}

// The range's bytes block by block from `from`, against the buffer; false after
// reporting the first that differs. Power stays on.
bool RangeMatches(PageEepromState& s, const AddressRange& range, uint32_t from) {
  SetPortMode(s.readMode);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  for (uint32_t block = from; block <= range.end; block += kMemBlock) {
    PageEepromSetAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, ReplyBuffer) || !CompareBlock(s, range, block)) return false;
  }
  return true;
}

// To a chip without software data protection the commands are data writes.
bool ProtectionServed(const PageEepromState& s) {
  if (s.eeprom->dataProtection) return true;
  FailNotSupported();
  return false;
}

// 12 V on OE only after the chip's own supply is on and checked.
bool TwelveVoltClear(PageEepromState& s) {
  const int we = s.row->programPin;
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  SetPinHigh(kMemCePin);
  if (!PowerOn(s)) return false;
  SetVppPin(kMemOePin);
  PutCmd1(kCmdWait1C);
  SetPortMode(s.writeMode);
  SetPinHigh(we);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  SetPinLow(we);
  QueueRun(kCmdWait1C, kClearWaits);
  SetPinHigh(we);
  QueueRun(kCmdWait1C, kClearWaits);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemCePin);
  SetVppPin(0);
  return true;
}

// The maker's six-byte chip erase, for the parts without the 12 V clear.
bool SoftwareErase(PageEepromState& s) {
  if (!PowerOn(s)) return false;
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  CommandWrites(s, kChipErase);
  SetPinHigh(kMemCePin);
  QueueRun(kCmdWait1C, kEraseWaits);
  FlushCommands();
  return true;
}

}  // namespace

bool ServesPageEeprom(const PageEepromRow& row) {
  const uint32_t page = row.pageMask + 1;
  return ServesByteWide(row.chip) && (page & row.pageMask) == 0 && row.pageMask <= row.chip.lastAddress;
}

void PageEepromInit(PageEepromState& s, int32_t vccMv) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.row->vccPin);
  SetGndPin(kMemGroundPin);
  SetVccLevel(vccMv);
  SetVppLevel(kClearMv);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

void PageEepromSetAddress(MemoryState& s, uint32_t address) {
  DriveAddress(s, address, HighPins(*s.row));
  SetPinHigh(s.row->programPin);
}

void PageEepromWrite(PageEepromState& s) {
  AddressRange range;
  int waits = s.style->pageWaits;
  if (!TakePagedRange(s, range)) return;
  if (s.style->speedBox) {
    int32_t speed;
    if (!ItemChosen(s, 1, kSpeedItems, speed)) return;
    waits = kFirstSpeedWaits + speed;
  }
  if (!CheckStartAlignment(s.arg + 64, static_cast<int>(s.pageSize))) return;
  if (!SignatureAccepted(s.row->vccPin, kClearMv) || !PowerOn(s)) return;
  ErrorFlag = 0;
  const uint32_t lastPage = range.end & ~(s.pageSize - 1);
  for (uint32_t page = range.start; page <= lastPage; page += s.pageSize) {
    ShowProgress(static_cast<int32_t>(page));
    LoadPage(s, range, page, waits);
    // The last page is read back too: nothing passes on the waits alone.
    if ((page % s.style->readBackEvery == 0 || page == lastPage) && !ReadBackPage(s, range, page)) return;
  }
  // The pages between the checks may not have taken: the whole range is read back.
  if (!RangeMatches(s, range, range.start & ~(kMemBlock - 1))) return;
  EndPowered();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void PageEepromVerify(PageEepromState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (!PowerOn(s) || !RangeMatches(s, range, 0)) return;
  SetAllPins(0);
  EndPowered();
}

void PageEepromRead(PageEepromState& s) {
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!PowerOn(s)) return;
  SetPortMode(s.readMode);
  PageEepromSetAddress(s, 0);
  SetPinHigh(kPin35);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  FlushCommands();
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    PageEepromSetAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, s.buffer + block)) return;
  }
  if (s.style->clearPinsAfterRead) SetAllPins(0);
  EndPowered();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

// A chip that answers nothing reads back its first block as it read it before
// the command: only its identification, where the line gives one, tells it
// from one that took the command.
void PageEepromUnprotect(PageEepromState& s) {
  if (ProtectionServed(s) && SignatureAccepted(s.row->vccPin, kClearMv)) Protection(s, kProtectOff, false);
}

// The chip shows its software data protection in no read: the result line says
// that it was not checked.
void PageEepromProtect(PageEepromState& s) {
  if (!ProtectionServed(s) || !SignatureAccepted(s.row->vccPin, kClearMv)) return;
  Protection(s, kProtectOn, true);
  if (ErrorFlag == 0) NoteResult(kLockNotChecked);
}

void PageEepromErase(PageEepromState& s) {
  if (!SignatureAccepted(s.row->vccPin, kClearMv)) return;
  if (ProtectionServed(s)) Protection(s, kProtectOff, false);
  if (ErrorFlag != 0) return;
  const bool started = s.eeprom->erase == EraseForm::kTwelveVoltClear ? TwelveVoltClear(s) : SoftwareErase(s);
  if (!started) return;
  // An erased chip reads FF; one still clearing answers with DATA polling.
  ReadMode(s, 0);
  if (!FetchBlock(0, ReplyBuffer)) return;
  PowerDown();
  for (uint32_t i = 0; i < kMemBlock; ++i) {
    if (ReplyBuffer[i] != 0xFF) {
      FailWith(kEraseFailed);
      return;
    }
  }
}

void PageEepromBlankCheck(PageEepromState& s) {
  if (!PowerOn(s)) return;
  SetPortMode(s.readMode);
  SetPinHigh(kPin35);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!BlankCheckBlocks(s, PageEepromSetAddress, 0)) return;
  SetAllPins(0);
  EndPowered();
}

void PageEepromReadId(PageEepromState& s) { ReadDeviceIdBytes(s.row->vccPin); }
