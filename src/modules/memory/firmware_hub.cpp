/*
 * Drives 32-pin flash chips through logic loaded into the programmer, turning port writes and
 * single commands into the chip's signals, address and data cycles. An operation powers up with
 * HubPowerUp or HubProgrammingVoltage, sends its commands, and waits in HubStatusDone or
 * HubToggleDone until the chip reports an end. Data comes back a block at a time through HubFetch,
 * from the address set just before. Power-up and both waits leave the module listening, so
 * HubDrive has to come before the next write cycle. The block loops leave the power on when they
 * succeed; HubEnd or HubEndReading closes the operation.
 */
#include "modules/memory/firmware_hub.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_failure.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/jedec_flash.h"
#include "shell/pictures.h"

namespace {

constexpr const char* kOutOfRange = "Превышен диапазон!";
constexpr const char* kShortBlock = "Ошибка чтения USB!";
constexpr const char* kVppLowText = "Низкое напряжение программирования!*编程电压过低!";

constexpr uint8_t kSignalHighBit = 0x80;
constexpr int kHubPins = 32;

// The older cycle's register values: set-up, then strobe, by unlock address.
constexpr uint8_t kOlderSetUp[2] = {0x39, 0x59};
constexpr uint8_t kOlderStrobe[2] = {0x29, 0x49};

// Status register bits.
constexpr uint8_t kStatusReady = 0x80;
constexpr uint8_t kStatusEraseError = 0x20;
constexpr uint8_t kStatusProgramError = 0x10;
constexpr uint8_t kStatusVppLow = 0x08;
constexpr uint8_t kToggleBit = 0x40;

// The message of the status's error bits (nullptr: none); VPP low first, as
// it makes the others.
const char* StatusFailure(uint8_t status) {
  // The order decides which message is shown: status 0xA8 has both the VPP and the erase bit set
  // and gives the low-voltage text, while 0xA0 gives the erase failure.
  if ((status & kStatusVppLow) != 0) return kVppLowText;
  if ((status & kStatusEraseError) != 0) return kJedecEraseFailed;
  if ((status & kStatusProgramError) != 0) return kJedecWriteFailed;
  return nullptr;
}

bool ChipStillBusy(uint32_t at, uint8_t value) {
  LogLine(kMemChipStillBusy);
  FailAt(at, value);
  return false;
}

// While the chip works every read gives its status, DQ6 changing from one
// read to the next; bytes of the array seldom do so eight times running.
bool Toggling(const uint8_t* reads) {
  // Eight reads make seven neighbouring pairs, and one pair with equal DQ6 is enough to say the
  // chip has stopped.
  constexpr int kReads = 8;
  for (int i = 0; i + 1 < kReads; ++i)
    if (((reads[i] ^ reads[i + 1]) & kToggleBit) == 0) return false;
  return true;
}

}  // namespace

// A row with last address 0 counts as not served, as does one whose first address lies above its
// last.
bool ServesHub(const HubRow& row) { return row.lastAddress != 0 && row.firstAddress <= row.lastAddress; }

void HubSetUp(HubState& s) {
  LoadFpgaBitstream("i82802.bit");
  ShowChipPins(kHubPins);
  SetVccLevel(kHubVccMv);
  SetGndPin(kHubGroundPin);
  SetVppLevel(s.hub->vppMv);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

ChipDescription HubChipInfo(const HubState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.hub->lastAddress);
  chip.gndPin = kHubGroundPin;
  chip.contactMask = s.hub->contactMask;
  return chip;
}

// Port 2 takes the signal number in its low bits and the level in bit 7: for signal 5, low is 0x05
// and high is 0x85.
void HubSignalLow(int n) { WritePort(2, static_cast<uint8_t>(n)); }
void HubSignalHigh(int n) { WritePort(2, static_cast<uint8_t>(n | kSignalHighBit)); }

// Outputs released before the module drives, and the other way round: the two
// never drive the data lines together.
void HubDrive() {
  HubSignalHigh(kHubSignalOutputEnable);
  HubSignalLow(kHubSignalDirection);
}

void HubListen() {
  HubSignalHigh(kHubSignalDirection);
  HubSignalLow(kHubSignalOutputEnable);
}

void HubSetAddress(uint32_t a) {
  // Low byte first: address 0x012345 puts 0x45 on port 3, 0x23 on port 4 and 0x01 on port 5.
  for (uint8_t k = 0; k < 3; ++k) WritePort(static_cast<uint8_t>(3 + k), static_cast<uint8_t>(a >> (8 * k)));
}

void HubCommand(uint8_t b) { PutCmd2(kHubCommandCycle, b); }

void HubCommandAt(uint32_t a, uint8_t b) {
  HubSetAddress(a);
  HubCommand(b);
}

// The register gets its set-up value while the latch is high and its strobe value once it is low,
// 0x39 then 0x29 in the first form, 0x59 then 0x49 in the second. The data byte goes out after the
// latch is high again, and the write pulse ends the cycle.
void HubOlderCommand(uint8_t b, bool secondForm) {
  const int form = secondForm ? 1 : 0;
  HubSignalHigh(kHubSignalLatch);
  WriteRegister(kHubOlderCycleRegister, kOlderSetUp[form]);
  HubSignalLow(kHubSignalLatch);
  WriteRegister(kHubOlderCycleRegister, kOlderStrobe[form]);
  HubSignalHigh(kHubSignalLatch);
  WritePort(0, b);
  HubSignalLow(kHubSignalWrite);
  HubSignalHigh(kHubSignalWrite);
}

void HubProgramByte(uint8_t b) {
  PutCmd2(kHubProgram, b);
  // The major version is compared as a character; from '3' on a no-op follows each byte.
  if (FirmwareMajor() >= '3') PutCmd1(kCmdNoOp);
}

void HubProgramJedecByte(uint8_t b) {
  PutCmd2(kHubProgramJedec, b);
  PutCmd1(kHubStrobe);
}

bool HubPowerUp(const HubState& s, bool portModeZero) {
  LeavePinTestMode();
  // VCC is taken off and given time to fall, so the chip starts from a real power-up whatever
  // state it was left in.
  SetVccPin(0);
  PutCmd1(kCmdLongWait);
  if (!PowerUp(s.hub->vccPin)) return false;
  // All strobes are put high before the reset pulse, so the chip leaves reset with no cycle under
  // way.
  for (int n : {kHubSignalMode, kHubSignalLatch, kHubSignalWrite, kHubSignalOutputEnable, kHubSignalChip})
    HubSignalHigh(n);
  HubSignalLow(kHubSignalReset);
  HubSignalHigh(kHubSignalReset);
  HubSetAddress(0);
  HubListen();
  if (portModeZero) SetPortMode(0);
  FlushCommands();
  return true;
}

bool HubProgrammingVoltage(const HubState& s) {
  if (!HubPowerUp(s, false)) return false;
  // VPP is applied only after the chip is powered and reset; the supply is then checked again
  // under that load.
  SetVppPin(s.hub->vppPin);
  return PowerStillGood();
}

// The address argument is not used: the block comes from wherever HubSetAddress last pointed, so
// callers set that first, to a block start.
bool HubFetch(uint32_t /*at*/, uint8_t* dest) {
  PutCmd1(kHubRead);
  FlushCommands();
  if (ReceiveBulk(dest, kHubBlock) == kHubBlock) return true;
  // A block cut short is a link that no longer answers, not a chip byte.
  EndOnLinkFailure(kShortBlock);
}

bool TakeHubRange(const HubState& s, AddressRange& range) {
  if (!TakeAddressRange(s, range)) return false;
  // A start below the chip's first address is moved up to it: with a first address of 0x40000, 0
  // to 0x7FFFF becomes 0x40000 to 0x7FFFF, while 0 to 0x3FFFF ends up empty and is refused.
  range.start = std::max(range.start, s.hub->firstAddress);
  if (range.start <= range.end) return true;
  FailWith(kOutOfRange);
  return false;
}

bool HubReadChip(HubState& s) {
  const uint32_t first = s.hub->firstAddress;
  // The counter is 64 bits wide so that stepping past a last address near the top of 32 bits
  // cannot wrap to 0 and loop forever.
  for (uint64_t a = first; a <= s.lastAddress; a += kHubBlock) {
    const auto at = static_cast<uint32_t>(a);
    ShowProgress(static_cast<int32_t>(at));
    HubSetAddress(at);
    // The buffer begins with the chip's first address, not with address 0.
    if (!HubFetch(at, s.buffer + (at - first))) return false;
  }
  return true;
}

bool HubCompareRange(HubState& s, const AddressRange& range) {
  // Starts at the block holding the range's first byte; bytes of that block outside the range are
  // fetched but not compared.
  for (uint64_t block = range.start - range.start % kHubBlock; block <= range.end; block += kHubBlock) {
    const auto at = static_cast<uint32_t>(block);
    ShowProgress(static_cast<int32_t>(at));
    HubSetAddress(at);
    if (!HubFetch(at, ReplyBuffer)) return false;
    for (uint32_t i = 0; i < kHubBlock; ++i) {
      const uint32_t a = at + i;
      if (!range.Holds(a) || RangeByte(s, range, a) == ReplyBuffer[i]) continue;
      ReportMismatch(a, ReplyBuffer[i]);
      return false;
    }
  }
  return true;
}

bool HubBlankCheck(HubState& s) {
  for (uint64_t block = s.hub->firstAddress; block <= s.lastAddress; block += kHubBlock) {
    const auto at = static_cast<uint32_t>(block);
    ShowProgress(static_cast<int32_t>(at));
    HubSetAddress(at);
    if (!HubFetch(at, ReplyBuffer)) return false;
    for (uint32_t i = 0; i < kHubBlock; ++i) {
      if (ReplyBuffer[i] == 0xFF) continue;
      ReportMismatch(at + i, ReplyBuffer[i]);
      return false;
    }
  }
  return true;
}

bool HubStatusDone(uint32_t at, uint8_t wait, int polls) {
  HubListen();
  // The limit is tested after the read, so the chip is read up to polls + 1 times with `polls`
  // waits between.
  for (int k = 0;; ++k) {
    HubSetAddress(at - at % kHubBlock);
    if (!HubFetch(at, ReplyBuffer)) return false;
    const uint8_t status = ReplyBuffer[0];
    // Error bits count only once the ready bit is set.
    if ((status & kStatusReady) != 0) {
      const char* failure = StatusFailure(status);
      if (failure == nullptr) return true;
      LogLine(failure);
      FailAt(at, status);
      return false;
    }
    if (k == polls) return ChipStillBusy(at, status);
    PutCmd1(wait);
  }
}

bool HubToggleDone(uint32_t at, uint8_t expected, const char* failure, uint8_t wait, int polls) {
  HubListen();
  for (int k = 0;; ++k) {
    HubSetAddress(at - at % kHubBlock);
    if (!HubFetch(at, ReplyBuffer)) return false;
    const uint8_t read = ReplyBuffer[at % kHubBlock];
    // Finished data is tested before the toggling, since a chip that is done no longer toggles. A
    // byte that is neither as expected nor toggling is a failure at once, without using up the
    // polls.
    if (read == expected) return true;
    if (!Toggling(ReplyBuffer)) {
      LogLine(failure);
      FailAt(at, read);
      return false;
    }
    if (k == polls) return ChipStillBusy(at, read);
    PutCmd1(wait);
  }
}

void HubEnd() {
  ShowProgress(-1);
  PowerDown();
  FlushCommands();
}

void HubEndReading() {
  ShowProgress(-1);
  SetAllPins(0);
  PowerDown();
}

// The caller has already put the chip into its identifier mode; this reads from address 0 and
// switches the power off before the bytes are stored.
bool HubFetchIdentifier() {
  HubListen();
  HubSetAddress(0);
  if (!HubFetch(0, ReplyBuffer)) return false;
  PowerDown();
  FlushCommands();
  // The third byte repeats the maker's, as the device lines expect it.
  LastReadId[0] = ReplyBuffer[0];
  LastReadId[1] = ReplyBuffer[1];
  LastReadId[2] = ReplyBuffer[0];
  return true;
}

void HubLogIdentifier() {
  char text[32];
  std::snprintf(text, sizeof text, "MFG ID=%02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}
