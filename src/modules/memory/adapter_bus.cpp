#include "modules/memory/adapter_bus.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_failure.h"
#include "link/power_pins.h"
#include "modules/memory/parallel_shared.h"

namespace {

constexpr const char* kWrongChip = "Ошибка типа";
constexpr const char* kShortBlock = "Ошибка чтения USB!";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr uint8_t kSignalHighBit = 0x80;
constexpr uint8_t kAddressRegister0 = 0x15;

// Bus sequences of the adapter configurations (the flash command table's entries).
constexpr uint8_t kBusUnlock1 = 1;
constexpr uint8_t kBusUnlock2 = 2;
constexpr uint8_t kBusAutoselect = 7;

// Reads with the chip enabled and its outputs on, the data lines released.
void StartReading(uint32_t busAddress) {
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  AdapterSetAddress(busAddress);
}

// The first 8 KiB block holding a byte of the range, by chip byte address.
uint32_t FirstBlock(uint32_t start) { return start - start % kAdapterBlock; }

// Fetches the 8 KiB blocks that hold the range, calling `take` with each block's
// chip address and size once it is in ReplyBuffer; false when a fetch or `take`
// failed.
template <class Take>
bool ForRangeBlocks(AdapterBusState& s, const AddressRange& range, Take take) {
  const uint32_t first = FirstBlock(range.start);
  StartReading(s.BusAddress(first));
  FlushCommands();
  for (uint64_t block = first; block <= range.end; block += kAdapterBlock) {
    ShowProgress(static_cast<int32_t>(block));
    const auto at = static_cast<uint32_t>(block);
    const uint32_t bytes = std::min<uint32_t>(kAdapterBlock, s.lastAddress - at + 1);
    if (!AdapterFetch(ReplyBuffer, bytes, at) || !take(at, bytes)) return false;
  }
  return true;
}

// Device words that name a family whose members differ only in size: every
// MirrorBit density answers 0x227E at autoselect word 1. Such a line's chip is
// also asked its size.
constexpr uint16_t kFamilyDeviceWords[] = {0x227E};

// The CFI query: 0x98 at word 0x55 (byte 0xAA in x8 mode); "QRY" at offsets
// 0x10..0x12 and the device size as 2^n bytes at offset 0x27, each offset read
// at word n in x16 mode (its low byte at block byte 2n) and at byte 2n in x8.
constexpr uint8_t kCfiQuery = 0x98;
constexpr uint32_t kCfiQueryWord = 0x55;
constexpr uint32_t kCfiQueryByte = 0xAA;
constexpr size_t kCfiSignature = 2 * 0x10;
constexpr size_t kCfiSize = 2 * 0x27;
constexpr uint8_t kCfiLargestSize = 31;

constexpr const char* kNoCfiSize = "Объём ИМС не прочитать (нет ответа CFI)!*无法读取芯片容量(CFI无应答)!";

bool NamesAFamily(const AdapterBusState& s) {
  if (!s.Wide()) return false;  // in x8 mode only the low byte answers: too common to tell a family
  const auto device = static_cast<uint16_t>(ExpectedId[2] | ExpectedId[3] << 8);
  return std::find(std::begin(kFamilyDeviceWords), std::end(kFamilyDeviceWords), device) !=
         std::end(kFamilyDeviceWords);
}

std::string Mbit(uint64_t bytes) { return std::to_string(bytes * 8 / (1024 * 1024)); }

// The chip's size from its CFI query, in a power-up of its own, against the
// line's: another density stops the operation, both sizes named.
bool CfiSizeMatches(AdapterBusState& s) {
  if (!s.powerUp(s)) return false;
  DriveBus();
  AdapterSetAddress(s.Wide() ? kCfiQueryWord : kCfiQueryByte);
  AdapterCommandCycle(kCfiQuery);
  StartReading(0);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return false;
  PowerDown();  // leaves the query: the next power-up reads the array
  const uint8_t* q = ReplyBuffer + kCfiSignature;
  const uint8_t n = ReplyBuffer[kCfiSize];
  if (q[0] != 'Q' || q[2] != 'R' || q[4] != 'Y' || n > kCfiLargestSize) {
    FailWith(kNoCfiSize);
    return false;
  }
  const uint64_t chip = uint64_t{1} << n;
  const uint64_t line = uint64_t{s.lastAddress} + 1;
  if (chip == line) return true;
  FailWith("Не та микросхема: объём " + Mbit(chip) + " Мбит, ожидается " + Mbit(line) + " Мбит*芯片容量不符: 读出 " +
           Mbit(chip) + " Mbit, 应为 " + Mbit(line) + " Mbit");
  return false;
}

}  // namespace

uint32_t AdapterLastAddress(const AdapterBusRow& row, int32_t mem) {
  if (mem < 0 || mem >= kAdapterMemSizes || ((row.memOffered >> mem) & 1) == 0) return 0;
  return (uint32_t{1} << (16 + mem)) - 1;
}

void SignalLow(int n) { WritePort(2, static_cast<uint8_t>(n)); }
void SignalHigh(int n) { WritePort(2, static_cast<uint8_t>(n | kSignalHighBit)); }

void DriveBus() {
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
}

void AdapterSetAddress(uint32_t busAddress) {
  for (uint8_t k = 0; k < 3; ++k)
    WriteRegister(static_cast<uint8_t>(kAddressRegister0 + k), static_cast<uint8_t>(busAddress >> (8 * k)));
}

void AdapterCommandCycle(uint16_t word) {
  PutCmd3(kAdapterDriveWord, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8));
  SignalLow(kSignalWrite);
  SignalHigh(kSignalWrite);
}

void AdapterCommandWrite(const AdapterBusRow& row, uint32_t address, uint16_t data) {
  const bool shortAddresses = row.commandMode == 3;
  const uint32_t unlock1 = shortAddresses ? 0x555 : 0x5555;
  const uint32_t unlock2 = shortAddresses ? 0x2AA : 0x2AAA;
  const struct {
    uint32_t address;
    uint16_t data;
  } cycles[] = {{unlock1, 0xAA}, {unlock2, 0x55}, {unlock1, 0xC0}, {address, data}};
  for (const auto& c : cycles) {
    AdapterSetAddress(c.address);
    AdapterCommandCycle(c.data);
  }
}

bool AdapterFetch(uint8_t* dest, uint32_t bytes, uint32_t /*at*/) {
  PutCmd2(kAdapterRead, static_cast<uint8_t>(bytes / 64));
  FlushCommands();
  if (ReceiveBulk(dest, bytes) == bytes) return true;
  // A block cut short is a link that no longer answers, not a chip byte.
  EndOnLinkFailure(kShortBlock);
}

bool AdapterFetchId(AdapterBusState& s) {
  if (!s.powerUp(s)) return false;
  AdapterSetAddress(0);
  SignalLow(kSignalDirection);
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalChipEnable);
  for (uint8_t code : {kBusUnlock1, kBusUnlock2, kBusAutoselect}) SelectBusMode(code);
  SignalHigh(kSignalDirection);
  AdapterSetAddress(0);
  SignalLow(kSignalOutputEnable);
  SelectBusMode(0);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return false;
  std::copy(ReplyBuffer, ReplyBuffer + 4, LastReadId);
  PowerDown();
  return true;
}

bool AdapterReadId(AdapterBusState& s) {
  if (!AdapterFetchId(s)) return false;
  char text[48];
  std::snprintf(text, sizeof text, "MFG ID =  %02X,%02X,%02X,%02X", LastReadId[0], LastReadId[1], LastReadId[2],
                LastReadId[3]);
  LogLine(text);
  return true;
}

bool AdapterCheckId(AdapterBusState& s) {
  if (ExpectedId[0] == 0) return true;
  if (!AdapterReadId(s)) return false;
  const size_t bytes = s.Wide() ? 4 : 2;
  if (!std::equal(LastReadId, LastReadId + bytes, ExpectedId)) {
    FailWith(kWrongChip);
    return false;
  }
  return !NamesAFamily(s) || CfiSizeMatches(s);
}

bool AdapterReadChip(AdapterBusState& s) {
  StartReading(0);
  FlushCommands();
  for (uint64_t offset = 0; offset < uint64_t{s.lastAddress} + 1; offset += kAdapterBlock) {
    ShowProgress(static_cast<int32_t>(offset));
    const auto at = static_cast<uint32_t>(offset);
    const uint32_t bytes = std::min<uint32_t>(kAdapterBlock, s.lastAddress - at + 1);
    if (!AdapterFetch(ReplyBuffer, bytes, at)) return false;
    std::copy(ReplyBuffer, ReplyBuffer + bytes, s.buffer + at);
  }
  return true;
}

bool AdapterCompareRange(AdapterBusState& s, const AddressRange& range) {
  return ForRangeBlocks(s, range, [&](uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint32_t a = at + i;
      if (!range.Holds(a) || RangeByte(s, range, a) == ReplyBuffer[i]) continue;
      ReportMismatch(a, ReplyBuffer[i]);
      return false;
    }
    return true;
  });
}

bool AdapterBlankCheck(AdapterBusState& s) {
  return AdapterBlankRange(s, AddressRange{0, s.lastAddress, 0});
}

bool AdapterReadRange(AdapterBusState& s, const AddressRange& range) {
  return ForRangeBlocks(s, range, [&](uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
      if (range.Holds(at + i)) RangeByte(s, range, at + i) = ReplyBuffer[i];
    return true;
  });
}

bool AdapterBlankRange(AdapterBusState& s, const AddressRange& range) {
  return ForRangeBlocks(s, range, [&](uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) {
      if (!range.Holds(at + i) || ReplyBuffer[i] == 0xFF) continue;
      ReportMismatch(at + i, ReplyBuffer[i]);
      return false;
    }
    return true;
  });
}


namespace {

constexpr uint32_t kReadUnit = 64;  // 0x41 moves whole 64-byte units
constexpr uint8_t kBusProtectedWrite[] = {kBusUnlock1, kBusUnlock2, 3};  // AA 55 A0
constexpr uint8_t kLine7 = 7;

}  // namespace

void AdapterLoadPage(uint32_t first, const uint8_t* bytes, uint32_t count) {
  AdapterSetAddress(first);
  FlushCommands();
  for (uint8_t code : kBusProtectedWrite) SelectBusMode(code);
  SetControlLine(kLine7);
  for (uint32_t i = 0; i < count; ++i) {
    SignalHigh(kSignalWrite);
    WritePort(3, bytes[i]);
    SignalLow(kSignalWrite);
    WritePort(0, 0xFF);
  }
  SignalHigh(kSignalWrite);
}

bool AdapterReadWhileWriting(uint32_t first, uint32_t last) {
  const uint32_t from = first - first % kReadUnit;
  const uint32_t to = last | (kReadUnit - 1);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  AdapterSetAddress(from);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, to - from + 1, from)) return false;
  SignalHigh(kSignalOutputEnable);
  SignalLow(kSignalDirection);
  return true;
}

bool AdapterProgramTook(AdapterBusState& s, const AddressRange& range, uint32_t end, int checks) {
  // Within one 512-byte block: a read never runs across a high address line.
  const uint32_t from = std::max(range.start, end & ~(kAdapterIdBlock - 1)) & ~1u;
  for (int k = 0; k < checks; ++k) {
    SignalHigh(kSignalDirection);
    SignalLow(kSignalOutputEnable);
    AdapterSetAddress(s.BusAddress(from));
    FlushCommands();
    if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, from)) return false;
    uint32_t a = from;
    while (a <= end && (!range.Holds(a) || ReplyBuffer[a - from] == RangeByte(s, range, a))) ++a;
    if (a > end) return true;
    if (k + 1 == checks) {
      ReportMismatch(a, ReplyBuffer[a - from]);
      return false;
    }
    PutCmd1(kCmdShortWait);
  }
  return false;
}

bool AdapterWrittenBytesRead(uint32_t first, uint32_t last, const uint8_t* written, int checks) {
  for (int k = 0;; ++k) {
    if (!AdapterReadWhileWriting(first, last)) return false;
    const uint8_t* got = ReplyBuffer + first % kReadUnit;
    uint32_t i = 0;
    while (i <= last - first && got[i] == written[i]) ++i;
    if (i > last - first) return true;
    if (k + 1 >= checks) {
      ReportMismatch(first + i, got[i]);
      return false;
    }
    PutCmd1(kCmdShortWait);
  }
}

bool AdapterFirstBlockErased() {
  StartReading(0);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return false;
  const uint8_t* bad = std::find_if(ReplyBuffer, ReplyBuffer + kAdapterIdBlock, [](uint8_t b) { return b != 0xFF; });
  if (bad == ReplyBuffer + kAdapterIdBlock) return true;
  PowerDown();
  FailWith(kEraseFailed);
  ErrorAddress = static_cast<int32_t>(bad - ReplyBuffer);
  ErrorKind = kFailureAtAddress;
  ErrorValue = *bad;
  return false;
}
