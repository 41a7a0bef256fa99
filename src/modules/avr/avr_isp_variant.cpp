/*
 * Runs the serial programming operations common to several AVR modules, working from one
 * AvrVariantState. A selection first fills in the sizes and grid rows from the device line, and
 * init then sets the levels and ground. Each chip operation enters programming mode through the
 * state's `enter` hook, and those that program also compare the signature before sending anything
 * that changes the chip. Programming gives no status, so waits follow each step and the result is
 * read back. The AvrFixed functions at the end supply an entry, a lock check and page, fuse and
 * lock operations that build on the same helpers.
 */
#include "ground/texts.h"
#include "modules/avr/avr_isp_variant.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_texts.h"
#include "shell/pictures.h"

namespace {

const char* const kCableLegend[] = {"1----to SCK",  "9----to MOSI", "3----to MISO", "4----to Vcc(or on board)",
                                    "5----to RST",  "2----to GND",  "end"};
constexpr const char* kNotServed = kTextChipNotServed;
constexpr uint32_t kReplyBytes = 64;

}  // namespace

bool AvrVariantTakeLine(AvrVariantState& s, const char* const* gridSets) {
  s.flashSize = static_cast<uint32_t>(s.Key("len="));
  s.flashPage = static_cast<uint32_t>(s.Key("fps="));
  s.eepromSize = static_cast<uint32_t>(s.Key("ee="));
  // Flash is organised in 16-bit words and the page write takes bytes in low/high pairs, so an odd
  // length would leave half a word.
  if (s.flashSize % 2 != 0) return Refuse(s, KeyRefusal("len=", s.Key("len="), "нечётный", "奇数"));
  // The zero test comes first because it guards the modulo by the page size. For example, len=8192
  // with fps=64 passes as 128 whole pages, while fps=96 is refused because it leaves a remainder
  // of 32.
  if (s.flashPage != 0 && (s.flashPage % 2 != 0 || s.flashPage > s.flashSize || s.flashSize % s.flashPage != 0))
    return Refuse(s, KeyRefusal("fps=", s.Key("fps="), "не делит len=", "不能整除 len="));
  s.gridRows = AvrGridSet(gridSets, s.Key("cfg="));
  if (s.gridRows.empty()) return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "нет такой группы", "无此组"));
  return true;
}

// Only the Vcc level is chosen here. AvrFixedEnter connects the Vcc pin later, once the signal
// lines are in their starting state.
void AvrVariantInit(AvrVariantState& s) {
  if (s.configuration != nullptr) LoadFpgaBitstream(s.configuration);
  if (s.cableLegend) ShowIspPicture(kCableLegend);
  SetVppLevel(5000);
  SetVppPin(0);
  SetGndPin(s.gndPin);
  SetVccLevel(s.Key("vcc="));
}

ChipDescription AvrVariantChip(const AvrVariantState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.flashSize) - 1;
  // EEPROM follows flash in one address space: with 8192 bytes of flash and 512 of EEPROM, the
  // last code address is 8191 and data starts at 8192.
  chip.dataStart = s.eepromSize != 0 ? static_cast<int32_t>(s.flashSize) : 0;
  chip.dataSize = static_cast<int32_t>(s.eepromSize);
  chip.gndPin = s.gndPin;
  return chip;
}

void AvrVariantList(const AvrVariantState& s, const char** directives, const char* const* fixed) {
  DirectiveBuilder list(directives);
  // The "$end" entry stops the copy and is not itself added, so the grid rows can follow the fixed
  // ones before list.End() closes the list.
  for (size_t i = 0; i < 1000 && !std::string_view(fixed[i]).starts_with("$end"); ++i) {
    // Before a selection eepromSize is still its default 0 and says nothing about a chip, so the
    // row is dropped only once a chip is selected.
    if (s.selected && s.eepromSize == 0 && std::string_view(fixed[i]) == "32 ЗпДанн") continue;
    list.Add(fixed[i]);
  }
  if (s.selected) AvrAddGrid(list, s.gridRows);
  list.End();
}

bool AvrVariantPowered(AvrVariantState& s) { return s.enter(s) && AvrPowerGood(); }

bool AvrVariantLineChip(AvrVariantState& s) {
  // The first callback reads the signature from the chip already in programming mode; the second
  // powers up and enters again.
  return AvrVariantPowered(s) && AvrSignatureAccepted([&](uint8_t* id) { AvrReadSignature(s.spi, id); },
                                                      [&] { return AvrVariantPowered(s); });
}

void AvrVariantEnd() {
  ShowProgress(-1);
  PowerDown();
}

void AvrVariantErase(AvrVariantState& s) {
  if (!AvrVariantLineChip(s)) return;
  AvrInstruction(s.spi, kAvrProgramming, kAvrChipErase, 0x00, 0x00);
  AvrWaits(kAvrLongWait, 10);
  // Erase gives no status: an erased chip reads 0xFF from its first block on.
  if (!AvrFlashPass(s.spi, s.buffer, std::min(kReplyBytes, s.flashSize), AvrPass::kBlankCheck)) {
    LogLine(kNotErased);
    return;
  }
  PowerDown();
}

namespace {

bool Readable(AvrVariantState& s) { return s.readable == nullptr || s.readable(s); }

void FlashPass(AvrVariantState& s, AvrPass pass) {
  // The lock can be read only in programming mode, so entry comes before Readable. A refusing hook
  // has already reported and cut the power, which is why nothing is cleaned up here.
  if (!AvrVariantPowered(s) || !Readable(s)) return;
  if (AvrFlashPass(s.spi, s.buffer, s.flashSize, pass)) AvrVariantEnd();
}

bool HasData(const AvrVariantState& s) {
  if (s.eepromSize != 0) return true;
  FailWith(kNotServed);
  return false;
}

}  // namespace

void AvrVariantRead(AvrVariantState& s) { FlashPass(s, AvrPass::kRead); }
void AvrVariantBlankCheck(AvrVariantState& s) { FlashPass(s, AvrPass::kBlankCheck); }
void AvrVariantVerify(AvrVariantState& s) { FlashPass(s, AvrPass::kVerify); }

bool AvrVariantWriteCheck(AvrVariantState& s) {
  if (AvrFlashPass(s.spi, s.buffer, s.flashSize, AvrPass::kVerify)) return true;
  LogLine(kWriteFailed);
  return false;
}

void AvrVariantReadData(AvrVariantState& s) {
  // HasData is tested first so that a chip without EEPROM is refused before it is powered.
  if (!HasData(s) || !AvrVariantPowered(s) || !Readable(s)) return;
  if (AvrEepromPass(s.spi, s.buffer, s.flashSize, s.eepromSize, AvrEepromScale(s.flashSize, s.eepromSize),
                    AvrPass::kRead, nullptr))
    AvrVariantEnd();
}

void AvrVariantWriteData(AvrVariantState& s, const char* mismatch) {
  if (!HasData(s) || !AvrVariantLineChip(s)) return;
  const int32_t scale = AvrEepromScale(s.flashSize, s.eepromSize);
  // The EEPROM image sits directly behind the flash image in the buffer, matching dataStart in
  // AvrVariantChip.
  const uint8_t* data = s.buffer + s.flashSize;
  for (uint32_t i = 0; i < s.eepromSize; ++i) {
    ShowProgress(static_cast<int32_t>(i) * scale);
    // The address goes out high byte first: i = 300 (0x012C) sends 0x01, then 0x2C.
    AvrInstruction(s.spi, kAvrWriteEeprom, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), data[i]);
    AvrWaits(kAvrShortWait, 10);
    FlushCommands();
  }
  // The write gives no status: each byte is read back.
  if (AvrEepromPass(s.spi, s.buffer, s.flashSize, s.eepromSize, scale, AvrPass::kVerify, mismatch)) AvrVariantEnd();
}

bool AvrVariantReadId(AvrVariantState& s, const char* failed) {
  constexpr uint8_t kAtmel = 0x1E;
  // An entry that fails has already set ErrorFlag and switched the power off, so only the caller's
  // message is added.
  if (!s.enter(s)) {
    LogLine(failed);
    return false;
  }
  if (!AvrPowerGood()) return false;
  for (uint8_t n = 0; n < 3; ++n) AvrQuery(s.spi, kAvrReadSignature, 0x00, n);
  ReadReply64(ReplyBuffer);
  PowerDown();
  // The bytes are stored before the maker check, so LastReadId holds what was read even when the
  // check fails.
  for (int n = 0; n < 3; ++n) LastReadId[n] = ReplyBuffer[n];
  if (LastReadId[0] != kAtmel) {
    LogLine(failed);
    ErrorFlag = 1;
    return false;
  }
  char line[64];
  std::snprintf(line, sizeof line, "MFA=%02x,%02x,%02x,", LastReadId[0], LastReadId[1], LastReadId[2]);
  LogLine(line);
  return true;
}

bool AvrVariantReadBack(AvrVariantState& s, const uint8_t (*reads)[2], const uint8_t* written, int32_t count,
                        int32_t firstWord) {
  for (int32_t f = 0; f < count; ++f) AvrQuery(s.spi, reads[f][0], reads[f][1], 0x00);
  ReadReply64(ReplyBuffer);
  PowerDown();
  for (int32_t f = 0; f < count; ++f) {
    // Bits the grid does not name are ignored. Written 0xD9 and read 0x59 differ in 0x80: with a
    // mask of 0x7F that passes, with 0xFF it fails at index f.
    const auto named = static_cast<uint8_t>(AvrGridBits(s.gridRows, firstWord + f));
    if (((ReplyBuffer[f] ^ written[f]) & named) == 0) continue;
    LogLine(kWriteFailed);
    FailAt(static_cast<uint32_t>(f), ReplyBuffer[f]);
    return false;
  }
  return true;
}

// --- ATMEGAISP and ATMEGA163ISP ----------------------------------------------

namespace {

constexpr int32_t kFixedLockWord = 4;

// `ms` of waiting: a long wait for each ten, short ones for the rest.
void WaitMs(int32_t ms) {
  // 25 ms becomes two long and five short waits; the default fuse wait of 10 ms is a single long
  // one.
  AvrWaits(kAvrLongWait, ms / 10);
  AvrWaits(kAvrShortWait, ms % 10);
}

// One SCK pulse between tries brings a frame that is off by a bit round.
void FixedResync(const AvrSpi& spi) {
  // Both branches give the same pulse, through ports or through queued commands, and end with SCK
  // low as the next frame expects. The delays use the current speed step, so the pulse keeps pace
  // with the search.
  if (spi.ports) {
    WritePort(kAvrSckUpPort, 0);
    AvrBitDelay(spi.step);
    WritePort(kAvrSckDownPort, 0);
  } else {
    PutCmd1(0x63);
    AvrBitDelay(spi.step);
    PutCmd1(0x62);
  }
  AvrBitDelay(spi.step);
}

}  // namespace

bool AvrFixedEnter(AvrVariantState& s) {
  ErrorFlag = 0;
  // The choice between ports and commands must be made before the search, because FixedResync
  // reads it from the same AvrSpi.
  s.spi.ports = AvrClocksByPorts();
  if (s.spi.ports) {
    WritePort(kAvrMosiPort, 0);
    // SCK has to be low before power comes up and RESET falls; AVR serial programming requires
    // this for the enable instruction to be recognised.
    WritePort(kAvrSckDownPort, 0);
  } else {
    PutCmd1(0x64);
    PutCmd1(0x62);
  }
  WritePort(kAvrResetPort, 1);
  SetVccPin(s.vccPin);
  WritePort(kAvrResetPort, 0);
  AvrWaits(kAvrLongWait, 2);  // the chip listens 20 ms after RESET went low
  if (AvrSearchEnable(s.spi, 0, FixedResync)) return true;
  AvrEntryFailed();
  return false;
}

void AvrFixedWrite(AvrVariantState& s) {
  if (!AvrVariantLineChip(s)) return;
  const uint32_t page = s.flashPage;
  for (uint32_t a = 0; a < s.flashSize; a += page) {
    ShowProgress(static_cast<int32_t>(a));
    for (uint32_t i = 0; i < page; i += 2) {
      // The load instructions take a word index within the page, so bytes 6 and 7 both use index
      // 3. Eight bits cover pages of up to 512 bytes.
      const auto index = static_cast<uint8_t>(i >> 1);
      AvrInstruction(s.spi, kAvrLoadFlashLow, 0x00, index, s.buffer[a + i]);
      AvrInstruction(s.spi, kAvrLoadFlashHigh, 0x00, index, s.buffer[a + i + 1]);
    }
    const uint32_t word = a >> 1;
    // The page is addressed by word: byte address 0x1240 is word 0x0920, sent as 0x09 and 0x20.
    // Until this instruction the data is only in the chip's page buffer.
    AvrInstruction(s.spi, kAvrWriteFlashPage, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0xFF);
    AvrWaits(kAvrShortWait, s.pageWaits);
    FlushCommands();
  }
  // Power is still on after the write, so the comparison runs in the same programming session.
  if (AvrVariantWriteCheck(s)) AvrVariantEnd();
}

void AvrFixedWriteFuses(AvrVariantState& s) {
  if (!AvrVariantLineChip(s)) return;
  uint8_t written[2];
  for (int f = 0; f < 2; ++f) {
    written[f] = static_cast<uint8_t>(s.arg[f]);
    AvrInstruction(s.spi, kAvrProgramming, kAvrWriteFuse[f], 0x00, written[f]);
    WaitMs(s.fuseWaitMs);
  }
  // The result can be dropped because the read-back logs a mismatch and switches the power off
  // itself.
  AvrVariantReadBack(s, kAvrReadFuse, written, 2, 0);
}

bool AvrFixedReadable(AvrVariantState& s) { return AvrReadable(s.spi); }

void AvrFixedLock(AvrVariantState& s) {
  if (!AvrVariantLineChip(s)) return;
  const auto value = static_cast<uint8_t>(s.arg[kFixedLockWord]);
  AvrInstruction(s.spi, kAvrProgramming, kAvrWriteLock, 0xFF, value);
  WaitMs(s.fuseWaitMs);
  const uint8_t lock = AvrReadLockByte(s.spi);
  PowerDown();
  // Only lock bits named by the grid count. Writing 0xFC and reading 0x3C differs in 0xC0, which a
  // mask of 0x3F lets through.
  if (((lock ^ value) & AvrGridBits(s.gridRows, kFixedLockWord)) != 0) {
    LogLine(kLockNotWritten);
    FailAt(0, lock);
  }
}

void AvrFixedReadFuses(AvrVariantState& s) {
  // Nothing is programmed here, so entry and the power check are enough and the signature is not
  // compared.
  if (!AvrVariantPowered(s)) return;
  AvrQuery(s.spi, kAvrReadFuse[0][0], kAvrReadFuse[0][1], 0x00);
  AvrQuery(s.spi, kAvrReadFuse[1][0], kAvrReadFuse[1][1], 0x00);
  AvrQuery(s.spi, kAvrReadLock[0], kAvrReadLock[1], 0x00);
  PowerDown();
  ReadReply64(ReplyBuffer);
  char line[96];
  std::snprintf(line, sizeof line, "Fuse low=%02x,  Fuse Hi=%02x,  Lock=%02x", ReplyBuffer[0], ReplyBuffer[1],
                ReplyBuffer[2]);
  LogLine(line);
  // The fuses replace the option words AvrFixedWriteFuses sends, so a later write starts from the
  // chip's own values. The lock byte is only logged.
  s.arg[0] = ReplyBuffer[0];
  s.arg[1] = ReplyBuffer[1];
  std::snprintf(line, sizeof line, "MPU run cycle: %d", static_cast<int>(s.spi.step));
  LogLine(line);
}

bool AvrFixedCalibration(AvrVariantState& s, int32_t n, uint8_t* bytes) {
  // On failure `bytes` is left untouched, so the caller must test the result before using it.
  if (!AvrVariantPowered(s)) return false;
  AvrReadCalibration(s.spi, n, bytes);
  PowerDown();
  return true;
}
