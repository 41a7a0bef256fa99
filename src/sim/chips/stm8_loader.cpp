/*
 * Supplies the STM8S side of the shared loader engine: the part table, plus the rules for
 * starting, commands, addresses and flash work. Command sorts the command byte, AddressOk judges
 * the address that follows, and Read, Write or an erase then works on flash_. Writes and erases
 * change the array at once and only report through doneAt when the ACK is due. The first flash
 * byte also decides whether the loader starts and how long it waits for its sync byte.
 */
#include "sim/chips/stm8_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace {

constexpr uint8_t kGet = 0x00;
constexpr uint8_t kSpeed = 0x03;
constexpr uint8_t kRead = 0x11;
constexpr uint8_t kGo = 0x21;
constexpr uint8_t kWrite = 0x31;
constexpr uint8_t kErase = 0x43;
constexpr uint32_t kSectorBytes = 1024;
constexpr BusySpan kBlockProgram{6'000'000, 6'600'000};
constexpr BusySpan kBlockErase{3'000'000, 3'330'000};
// Far enough off that adding a character time cannot wrap.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 4;

StmLoaderPart Stm8Part(const char* name, uint32_t kib, int package, bool replyMode) {
  StmLoaderPart part;
  part.name = name;
  part.flashBytes = kib * 1024;
  part.flashBase = kStm8FlashBase;
  part.package = package;
  part.minMv = 2950;
  part.maxMv = 5500;
  // The order is count, VDD, VSS, RXD, TXD, NRST. The 64-pin part takes the 48-pin numbers, with
  // only the count changed.
  part.pins = package == 32 ? StmLoaderPins{32, 7, 4, 31, 30, 1} : StmLoaderPins{package, 7, 4, 47, 46, 1};
  part.framing = replyMode ? StmLoaderFraming{0, 10, true} : StmLoaderFraming{1, 11, false};
  return part;
}

}  // namespace

const StmLoaderPlace kStm8Lqfp48Place{10, 11, 22, 26, false};

const std::vector<StmLoaderPart>& Stm8LoaderParts() {
  // The STM8S105 loads through its LIN UART (reply mode), the others through UART1.
  static const std::vector<StmLoaderPart> parts = {
      Stm8Part("STM8S103K3", 8, 32, false),  Stm8Part("STM8S105K4", 16, 32, true),
      Stm8Part("STM8S105K6", 32, 32, true),  Stm8Part("STM8S105C6", 32, 48, true),
      Stm8Part("STM8S207C8", 64, 48, false), Stm8Part("STM8S208CB", 128, 48, false),
      Stm8Part("STM8S207R8", 64, 64, false),
  };
  return parts;
}

const StmLoaderPart* FindStm8LoaderPart(const std::string& name) {
  for (const StmLoaderPart& part : Stm8LoaderParts()) {
    // Sizes must match first, because std::equal reads name.size() characters from the part's
    // name. The uint8_t casts keep toupper defined for negative chars.
    if (part.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), part.name.begin(),
                   [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); })) {
      return &part;
    }
  }
  return nullptr;
}

bool Stm8Loader::LoaderStarts() const { return !readoutProtected && (bootOptionSet || Empty()); }

uint64_t Stm8Loader::SyncWindowNs() const { return Empty() ? 0 : kStm8SyncWindowNs; }

bool Stm8Loader::Command(uint8_t command, uint64_t at) {
  switch (command) {
    case kRead:
    case kWrite:
      return BeginTransfer(at);
    case kErase:
      return BeginErase(at);
    // These commands raise a violation as well as the refusal, so a host that relies on them is
    // noticed; unknown bytes are just refused.
    case kGet:
    case kSpeed:
    case kGo: {
      char text[64];
      std::snprintf(text, sizeof text, "boot-loader command 0x%02X not modelled", command);
      Violation(text);
      return false;
    }
    default:
      return false;  // the loader knows no such command
  }
}

bool Stm8Loader::AddressOk(uint8_t, uint32_t address) {
  // Judges the start address alone; Write checks its own end, and Read leaves bytes past the end
  // at 0. Testing the lower bound first keeps the subtraction from wrapping.
  if (address >= part_.flashBase && address - part_.flashBase < part_.flashBytes) return true;
  if (address < part_.flashBase) Violation("RAM, EEPROM and option bytes are not modelled");
  return false;
}

void Stm8Loader::Read(uint32_t address, size_t n, uint64_t at) {
  std::vector<uint8_t> data(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t offset = address - part_.flashBase + uint32_t(i);
    if (offset < part_.flashBytes) data[i] = faults.Read(offset, flash_[offset]);
  }
  Answer(data, at);
}

bool Stm8Loader::Write(uint32_t address, const std::vector<uint8_t>& data, uint64_t at, uint64_t& doneAt) {
  const uint32_t first = address - part_.flashBase;
  // Refused before any byte changes: on an 8 KiB part, offset 8100 plus 128 bytes gives 8228, past
  // 8192.
  if (first + data.size() > part_.flashBytes) return false;
  if (faults.neverReady) {
    doneAt = kNever;
    return true;
  }
  for (size_t i = 0; i < data.size(); ++i) flash_[first + i] = faults.Programmed(uint32_t(first + i), data[i]);
  // Counts the blocks touched, not the bytes: 128 bytes from offset 100 end at 227, so 227/128 -
  // 100/128 + 1 = 2 block times. The data must hold at least one byte.
  const uint64_t blocks = (first + data.size() - 1) / kStm8BlockBytes - first / kStm8BlockBytes + 1;
  doneAt = at + kBlockProgram.Of(busy) * blocks;
  return true;
}

bool Stm8Loader::EraseAll(uint64_t at, uint64_t& doneAt) {
  std::fill(flash_.begin(), flash_.end(), uint8_t(0x00));
  faults.ApplyStuck(flash_, 0, uint32_t(flash_.size()));
  doneAt = faults.neverReady ? kNever : at + kBlockErase.Of(busy) * (part_.flashBytes / kStm8BlockBytes);
  return true;
}

bool Stm8Loader::ErasePages(const std::vector<uint8_t>& sectors, uint64_t at, uint64_t& doneAt) {
  // Every code is checked before the first sector is cleared, so a refused list leaves the flash
  // as it was.
  for (uint8_t sector : sectors) {
    if (uint32_t(sector) * kSectorBytes >= part_.flashBytes) return false;
  }
  for (uint8_t sector : sectors) {
    const uint32_t offset = uint32_t(sector) * kSectorBytes;
    std::fill_n(flash_.begin() + offset, kSectorBytes, uint8_t(0x00));
    faults.ApplyStuck(flash_, offset, kSectorBytes);
  }
  // Eight blocks per sector: two sectors take 16 block times. A sector listed twice is also timed
  // twice.
  doneAt = faults.neverReady ? kNever
                             : at + kBlockErase.Of(busy) * (kSectorBytes / kStm8BlockBytes) * sectors.size();
  return true;
}
