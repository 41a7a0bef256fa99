#include "modules/loaders/stm32_isp.h"

#include <algorithm>
#include <array>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/loaders/uart_bridge.h"
#include "modules/shared_routines.h"
#include "shell/pictures.h"

namespace {

constexpr uint8_t kFirstFirmware = '5';
constexpr int32_t kCableSupply = 5000;
constexpr int32_t kRowCount = 9;

constexpr uint8_t kAck = 0x79;
constexpr uint8_t kSync = 0x7F;
constexpr uint8_t kGetId = 0x02;
constexpr uint8_t kReadMemory = 0x11;
constexpr uint8_t kWriteMemory = 0x31;
constexpr uint8_t kErase = 0x43;
constexpr uint8_t kReadoutProtect = 0x82;
constexpr uint8_t kReadoutUnprotect = 0x92;
constexpr int32_t kIdAnswer = 5;

constexpr uint8_t kBridgeIdle = 0x65;
constexpr uint8_t kCapture = 0x69;
constexpr uint8_t kPause10us = 0x1D;
constexpr uint8_t kPause100ms = 0x1C;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kParityEven = 1;
constexpr uint8_t kCharBits = 11;
constexpr int32_t kReplyWait = 50;
// A mass erase takes the longest answer; the bridge's reply wait covers one
// part of it, so the answer is captured again until it comes.
constexpr int32_t kEraseReplyWait = 1000;
constexpr int32_t kEraseCaptures = 8;
constexpr uint32_t kReadBlock = 256;

constexpr const char* kReboot = "Reboot...";
constexpr const char* kReady = "ИМС готова к программированию..*芯片可以接受编程...";
constexpr const char* kUnprotectFailed = "Ошибка чтения разблок. !*解除读保护失败！";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kErased = "Очистка ОК!*擦除完成";
constexpr const char* kWritten = "Запись ОК!*程序完成";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr const char* kProtectFailed = "DisRead error!*禁止读失败！";
constexpr const char* kProtected = "DisRead OK!*禁止读(安全加密)成功！";
constexpr const char* kReadFailed = "Ошибка чтения!*读取出错！";
constexpr const char* kIdFailed = "Ош. чтения ID";
constexpr const char* kOptionsNotTaken = "Ошибка записи конфигурации!*配置写入错误!";
constexpr const char* kPackageRefused = "Корпус не поддерживается!";
constexpr const char* kLengthNotBlocks = "не кратно 256";

// The counted receive's area: 17 blocks of 64 bytes.
std::array<uint8_t, 17 * 64> ReceiveArea;
std::array<uint8_t, kReadBlock + 1> Answer;
std::array<uint8_t, kReadBlock> Block;

void Send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) UartSendByte(b);
}
void SendCommand(uint8_t command) { Send({command, static_cast<uint8_t>(~command)}); }

void SendAddress(uint32_t address) {
  const uint8_t a[4] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                        static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
  Send({a[0], a[1], a[2], a[3], static_cast<uint8_t>(a[0] ^ a[1] ^ a[2] ^ a[3])});
}

int32_t ReceiveCounted(uint8_t* dest, size_t size, int32_t n) {
  return UartReceiveCounted({dest, size}, n, ReceiveArea);
}

const StmVariant& V(const StmState& s) { return *s.variant; }
uint32_t FlashSize(const StmState& s) { return static_cast<uint32_t>(s.Key("len=")); }

bool Blank(const StmState& s, const uint8_t* p, uint32_t n) {
  return std::all_of(p, p + n, [&](uint8_t b) { return b == V(s).erased; });
}

void Close() { ShowProgress(-1); }

// The loader's answer to a long step: captured again while nothing came.
bool LateAck(uint8_t first) {
  uint8_t answer = first;
  UartSetReplyWait(kEraseReplyWait);
  for (int32_t i = 0; i < kEraseCaptures && answer == 0; ++i) {
    PutCmd1(kCapture);
    ReadReply64(ReplyBuffer);
    answer = ReplyBuffer[0];
  }
  UartSetReplyWait(kReplyWait);
  return answer == kAck;
}

// Global erase: both phases acknowledged.
bool EraseAll() {
  SendCommand(kErase);
  PutCmd1(kCapture);
  Send({0xFF, 0x00});
  PutCmd1(kCapture);
  ReadReply64(ReplyBuffer);
  const bool taken = ReplyBuffer[0] == kAck;
  return LateAck(ReplyBuffer[1]) && taken;
}

// 0 nothing to do, 1 unprotected (the chip reset: connect again), 2 refused.
int32_t ReadoutUnprotect(StmState& s) {
  if (StmReadMemory(Block.data(), kStm32OptionAddress, kStmOptionBytes) && Block[0] == 0xA5) {
    LogLine(kReady);
    ErrorFlag = 0;
    return 0;
  }
  if (!StmConnect(s)) return 0;
  SendCommand(kReadoutUnprotect);
  // The whole flash is erased before the second answer.
  UartSetReplyWait(kEraseReplyWait);
  const int32_t n = ReceiveCounted(Answer.data(), Answer.size(), 2);
  UartSetReplyWait(kReplyWait);
  if (n == 2 && Answer[0] == kAck && Answer[1] == kAck) {
    LogLine(V(s).unprotected);
    ErrorFlag = 0;
    return 1;
  }
  ErrorFlag = 1;
  LogLine(kUnprotectFailed);
  return 2;
}

// Connect, and unprotect first where the loader has the command.
bool ConnectUnprotected(StmState& s) {
  if (!StmConnect(s)) return false;
  if (V(s).stm8) return true;
  if (ReadoutUnprotect(s) == 1 && !StmConnect(s)) return false;
  return true;
}

bool ReadoutProtect() {
  SendCommand(kReadoutProtect);
  PutCmd1(kCapture);
  PutCmd1(kCapture);
  ReadReply64(ReplyBuffer);
  return ReplyBuffer[0] == kAck && ReplyBuffer[1] == kAck;
}

// After the readout protection the chip resets and refuses every read: a read
// it still answers shows the protection did not take.
bool ReadoutRefused(StmState& s) {
  return StmConnect(s) && !StmReadMemory(Block.data(), V(s).flashAddress, kReadBlock);
}

// The write loop: blocks that are all erased are not sent.
bool WriteBlocks(StmState& s) {
  const uint32_t size = FlashSize(s);
  const uint32_t step = V(s).writeBlock;
  for (uint32_t offset = 0; offset < size; offset += step) {
    ShowProgress(static_cast<int32_t>(offset));
    if (Blank(s, s.buffer + offset, step)) continue;
    if (!StmWriteMemory(s.buffer + offset, V(s).flashAddress + offset, step)) {
      LogLine(kWriteFailed);
      ErrorFlag = 1;
      ErrorAddress = static_cast<int32_t>(offset);
      ErrorKind = kFailureAtAddress;
      return false;
    }
  }
  return true;
}

// The loader refuses every read of a read-protected chip, and the chip shows
// its protection no other way: a refused first block says it may be the
// protection (no address failed); a later one fails at its offset.
void FailReadRefused(uint32_t offset) {
  FailWith(kReadFailed);
  if (offset == 0) {
    LogLine(kMaybeLocked);
    return;
  }
  ErrorAddress = static_cast<int32_t>(offset);
  ErrorKind = kFailureAtAddress;
}

// Reads every block back and compares it with `expected` (nullptr: erased);
// the first difference fails at its buffer offset with the chip's byte.
bool CompareBlocks(StmState& s, const uint8_t* expected) {
  const uint32_t size = FlashSize(s);
  for (uint32_t offset = 0; offset < size; offset += kReadBlock) {
    ShowProgress(static_cast<int32_t>(offset));
    if (!StmReadMemory(Block.data(), V(s).flashAddress + offset, kReadBlock)) {
      FailReadRefused(offset);
      return false;
    }
    for (uint32_t i = 0; i < kReadBlock; ++i) {
      const uint8_t want = expected != nullptr ? expected[offset + i] : V(s).erased;
      if (Block[i] == want) continue;
      FailAt(offset + i, Block[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

// --- Selection ---------------------------------------------------------------

const char* const kStm32Sets[] = {
    "0: (只有一种类型)",
    "n=ReadProtect,v=1,a=0,b=0,1=0xFF(禁止读),0=0xA5(允许读)",
    "n=WDG_SW,v=1,l=1,a=1,b=0,1=Hard WDT,0=Soft WDT",
    "n=RST_STOP,v=1,a=1,b=1,0=With RST,1=Without RST",
    "n=RST_STDBY,v=1,a=1,b=2,0=With RST,1=Without RST",
    "$end",
};

const char* const kStm8Sets[] = {
    "0: (只有一种类型)",
    "n=ReadProtect,v=1,a=0,b=0,1=0xFF(禁止读),0=0xA5(允许读)",
    "n=WDG_SW,v=1,l=1,a=1,b=0",
    "n=RST_STOP,v=1,a=1,b=1",
    "n=RST_STDBY,v=1,a=1,b=2",
    "$end",
};

bool StmFirmware5() { return FirmwareMajor() >= kFirstFirmware; }

bool StmInCircuit(const StmState& s) { return s.package != nullptr && s.package->pkg == 0; }

bool StmChoose(StmState& s) {
  s.package = nullptr;
  if (!V(s).programmerServed()) return Refuse(s, V(s).programmerRefused);
  if (ChooseVariant(s, kRowCount, {.firstRow = 0}) < 0) return false;
  if (FlashSize(s) % kReadBlock != 0)
    return Refuse(s, KeyRefusal("len=", s.Key("len="), kLengthNotBlocks, "不是256的倍数"));
  const int32_t pkg = s.Key("isp=") != 0 ? 0 : s.Key("pkg=");
  for (const StmPackage& p : V(s).packages) {
    if (p.pkg != pkg) continue;
    // The 36- and 64-pin adapters route no supply to the chip: nothing could
    // run there, so such a line is refused rather than failed as a weak supply.
    if (p.pkg != 0 && p.vccPin == 0) break;
    s.package = &p;
    return true;
  }
  return Refuse(s, kPackageRefused);
}

void StmInit(StmState& s) {
  const StmPackage& p = *s.package;
  AddressBase = static_cast<int32_t>(V(s).addressBase);
  if (p.picture == StmPicture::kCable) {
    static const char* const kLegend[] = {"1---- to TXD(PA9)", "3---- to RXD(PA10)", "2---- to VSS1(PCB_GND)",
                                          "7---- to VDD1(PCB_5V)", "end"};
    ShowIspPicture(kLegend);
  }
  if (p.picture == StmPicture::kChipPins) ShowChipPins(p.pkg);
  if (p.picture == StmPicture::kPlace) ShowPackagePicture(p.place);
  LoadFpgaBitstream(p.configuration);
  GndPin = p.gndPin;
  SocketVccPin = p.vccPin;
  PinMask = p.contactMask;
  s.supplyPin = p.vccPin;
  if (p.optionPin != 0) s.optionPin = p.optionPin;
  PutCmd1(kBridgeIdle);
  SetGndPin(GndPin);
  // The cable feeds the board's regulator.
  SetVccLevel(StmInCircuit(s) ? kCableSupply : s.Key("vcc="));
  SetVppLevel(0);
}

ChipDescription StmChip(const StmState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(FlashSize(s)) - 1;
  chip.gndPin = s.package->gndPin;
  chip.contactMask = s.package->contactMask;
  return chip;
}

// --- Steps -------------------------------------------------------------------

void StmPowerOff() { PowerDown(); }

bool StmConnect(StmState& s) {
  int32_t choice = 0;
  if (!ItemChosen(s, 1, 3, choice)) return false;
  const bool inCircuit = StmInCircuit(s);
  if (!inCircuit && V(s).leavePinTestFirst) LeavePinTestMode();
  ErrorFlag = 0;
  PutCmd1(kBridgeIdle);
  UartSetLineFormat(static_cast<uint16_t>((choice + 1) * V(s).bitTimeUnit), kCharBits, kParityEven);
  UartSetReplyWait(kReplyWait);
  if (!V(s).stm8) {
    // A loader that still runs answers Get ID: no power cycle.
    SendCommand(kGetId);
    if (ReceiveCounted(ReplyBuffer, kReplyBufferSize, kIdAnswer) == kIdAnswer && ReplyBuffer[0] == kAck) return true;
  }
  LogLine(kReboot);
  if (!V(s).stm8) LeavePinTestMode();
  SetVccPin(0);
  if (V(s).stm8) WritePort(0, 0);  // NRST held low while the supply comes up
  PutCmd1(kLongWait);
  if (inCircuit) WaitSteps(100);  // the board's own supply needs time to fall
  SetVccPin(s.supplyPin);
  if (V(s).stm8) {
    WaitSteps(10);
    WritePort(0, 1);
    WaitSteps(10);
  } else {
    SetVccPin(0x103);  // the bridge keeps the supply where it is
  }
  if (!CheckPower()) {
    StmPowerOff();
    return false;
  }
  for (int32_t i = 0; i < V(s).syncTries; ++i) {
    UartSendByte(kSync);
    PutCmd1(kPause10us);
    PutCmd1(kCapture);
    ReadReply64(ReplyBuffer);
    PutCmd1(kLongWait);
    if (ReplyBuffer[0] == kAck) return true;
  }
  StmPowerOff();
  LogLine(V(s).notFound);
  ErrorFlag = 1;
  return false;
}

bool StmReadMemory(uint8_t* dest, uint32_t address, uint32_t n) {
  if (n == 0 || n > kReadBlock) return false;
  SendCommand(kReadMemory);
  PutCmd1(kCapture);
  SendAddress(address);
  PutCmd1(kCapture);
  Send({static_cast<uint8_t>(n - 1), static_cast<uint8_t>(~(n - 1))});
  const int32_t got = ReceiveCounted(Answer.data(), Answer.size(), static_cast<int32_t>(n + 1));
  // The two captured acknowledgements are collected here, or the next reply
  // would carry them; the counted answer's own first byte is the one judged.
  ReadReply64(ReplyBuffer);
  if (got != static_cast<int32_t>(n + 1) || Answer[0] != kAck) return false;
  std::copy_n(Answer.begin() + 1, n, dest);
  return true;
}

bool StmWriteMemory(const uint8_t* data, uint32_t address, uint32_t n) {
  if (n == 0 || n > kReadBlock) return false;
  SendCommand(kWriteMemory);
  PutCmd1(kCapture);
  SendAddress(address);
  PutCmd1(kCapture);
  uint8_t sum = static_cast<uint8_t>(n - 1);
  UartSendByte(sum);
  for (uint32_t i = 0; i < n; ++i) {
    UartSendByte(data[i]);
    sum ^= data[i];
  }
  UartSendByte(sum);
  PutCmd1(kCapture);
  ReadReply64(ReplyBuffer);
  return ReplyBuffer[0] == kAck && ReplyBuffer[1] == kAck && ReplyBuffer[2] == kAck;
}

void StmOptionBlock(const int32_t* options, uint8_t* block) {
  std::fill_n(block, kStmOptionBytes, 0xFF);
  block[0] = (options[0] & 1) != 0 ? 0xFF : 0xA5;
  block[2] = static_cast<uint8_t>(options[1]);
  for (size_t k = 0; k < 4; ++k) block[8 + 2 * k] = static_cast<uint8_t>(options[64 + k]);
  for (size_t i = 0; i < kStmOptionBytes; i += 2) block[i + 1] = static_cast<uint8_t>(~block[i]);
}

// --- Operations --------------------------------------------------------------

void StmErase(StmState& s) {
  if (!ConnectUnprotected(s)) {
    Close();
    return;
  }
  ErrorFlag = 0;
  if (!EraseAll()) {
    ErrorFlag = 1;
    LogLine(kEraseFailed);
  }
  WaitSteps(100);
  StmPowerOff();
  WaitSteps(100);
  Close();
}

void StmBlankCheck(StmState& s) {
  if (StmConnect(s)) CompareBlocks(s, nullptr);
  Close();
  StmPowerOff();
}

// The loader acknowledges each block; only reading them back shows they took.
void StmWrite(StmState& s) {
  if (StmConnect(s) && WriteBlocks(s) && CompareBlocks(s, s.buffer)) LogLine(kWritten);
  StmPowerOff();
  Close();
}

void StmVerify(StmState& s) {
  if (StmConnect(s)) CompareBlocks(s, s.buffer);
  StmPowerOff();
  Close();
}

void StmWriteOptions(StmState& s) {
  uint8_t block[kStmOptionBytes];
  StmOptionBlock(s.arg, block);
  if (StmConnect(s)) {
    if (!StmWriteMemory(block, kStm32OptionAddress, kStmOptionBytes)) {
      ErrorFlag = 1;
      LogLine(kOptionsNotTaken);
    } else if (StmConnect(s)) {
      // The chip reset with its new block: read it back, or, read protected,
      // find the read refused.
      const bool read = StmReadMemory(Block.data(), kStm32OptionAddress, kStmOptionBytes);
      const bool taken = block[0] == 0xA5 ? read && std::equal(block, block + kStmOptionBytes, Block.begin()) : !read;
      if (!taken) {
        ErrorFlag = 1;
        LogLine(kOptionsNotTaken);
      }
    }
  }
  StmPowerOff();
  Close();
}

void StmReadoutProtect(StmState& s) {
  if (StmConnect(s) && (!ReadoutProtect() || !ReadoutRefused(s))) {
    ErrorFlag = 1;
    LogLine(kProtectFailed);
  }
  PutCmd1(kPause100ms);
  Close();
  StmPowerOff();
}

void StmRead(StmState& s) {
  if (StmConnect(s)) {
    const uint32_t size = FlashSize(s);
    for (uint32_t offset = 0; offset < size; offset += kReadBlock) {
      ShowProgress(static_cast<int32_t>(offset));
      // Into a block of our own: a failed read leaves the buffer as it was
      // from there on.
      if (!StmReadMemory(Block.data(), V(s).flashAddress + offset, kReadBlock)) {
        FailReadRefused(offset);
        break;
      }
      std::copy(Block.begin(), Block.end(), s.buffer + offset);
    }
  }
  StmPowerOff();
  Close();
}

void StmReadId(StmState& s) {
  if (!StmConnect(s)) return;
  if (V(s).stm8) {
    // The STM8 loader has no Get ID: the acknowledged synchronisation is all.
    StmPowerOff();
    return;
  }
  SendCommand(kGetId);
  uint8_t id[kIdAnswer] = {};
  if (ReceiveCounted(id, sizeof id, kIdAnswer) == kIdAnswer && id[0] == kAck) {
    LogHexDump(id, sizeof id);
    // The loader stays powered and in step for the next operation.
    return;
  }
  LogLine(kIdFailed);
  ErrorFlag = 1;
  StmPowerOff();
}

void StmReadOptions(StmState& s) {
  if (StmConnect(s)) {
    if (StmReadMemory(Block.data(), kStm32OptionAddress, kStmOptionBytes)) {
      LogHexDump(Block.data(), kStmOptionBytes);
      s.arg[0] = (s.arg[0] & ~1) | (Block[0] == 0xFF ? 1 : 0);
      s.arg[1] = Block[2];
      for (size_t k = 0; k < 4; ++k) s.arg[64 + k] = Block[8 + 2 * k];
    } else {
      FailWith(kReadFailed);
    }
  }
  StmPowerOff();
  Close();
}

void StmAutoWrite(StmState& s) {
  if (!StmConnect(s)) {
    Close();
    return;
  }
  if (!V(s).stm8 && ReadoutUnprotect(s) == 1 && !StmConnect(s)) {
    Close();
    return;
  }
  if (!EraseAll()) {
    ErrorFlag = 1;
    LogLine(kEraseFailed);
  } else {
    if (ErrorFlag == 0) LogLine(kErased);
    PutCmd1(kLongWait);
    // Nothing is protected before every byte is read back.
    if (WriteBlocks(s) && CompareBlocks(s, s.buffer) && ErrorFlag == 0) {
      LogLine(kWritten);
      if (!V(s).stm8) {
        PutCmd1(kLongWait);
        if (ReadoutProtect() && ReadoutRefused(s)) {
          LogLine(kProtected);
        } else {
          ErrorFlag = 1;
          LogLine(kProtectFailed);
        }
      }
    }
  }
  StmPowerOff();
  Close();
}
