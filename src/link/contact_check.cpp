/*
 * Tests whether the chip's pins touch the socket by driving its ground pin from a supply with the
 * pull-ups set for the test, then reading which pins answer. CheckPinContact first rules out the
 * cases where no test can or need run, then repeats sensing and analysis until the pins pass or
 * the operator, or auto mode, ends it. The stages share ReplyBuffer, so the sensed pins must be
 * analysed before another reply overwrites them.
 */
#include "link/contact_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ground/chosen_device.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_failure.h"
#include "link/link_state.h"
#include "link/power_pins.h"

// Ends with a 0 entry. Analyse may store 48 pins and then that 0, so the array needs room for at
// least 49 entries.
int32_t BadPinList[kBadPinListSize];
int32_t BadPinCount = 0;
int32_t NoChipFlag = 0;
uint8_t AutoMode = 0;
// Filled by EnterContactTest and put back by LeaveContactTest, so the two must run as a pair.
int32_t SavedVpp = 0;

namespace {

constexpr uint8_t kLongWait = 0x1B;
constexpr int kSensedPins = 48;

// These models switch the pull-ups through a register of their own.
bool RegisterPullUps(int model) { return model == 2004 || model == 2005 || model == 2048; }

void LatchBanks() {
  std::memset(ReplyBuffer, 0, 9);
  for (uint8_t bank = 0x16; bank <= 0x1B; ++bank) PutCmd2(0x0B, bank);
  ReadReply64(ReplyBuffer);
}

void Sense(int32_t gnd) {
  if (Model() >= 3100) {
    SenseContacts(gnd);
  } else {
    SenseContactsOld(gnd);
  }
  SetGndPin(gnd);  // the chip's ground back where it was
  PutCmd1(kLongWait);
  FlushCommands();
}

// Bad pins, empty socket and whether every pin of the chip answered.
bool Analyse(int32_t gnd, uint64_t mask) {
  uint64_t sensed = SensedPins();
  BadPinCount = 0;
  for (int pin = 1; pin <= kSensedPins; ++pin) {
    uint64_t bit = uint64_t(1) << (pin - 1);
    // With mask 0x0F and sensed 0x0B, only pin 3 is listed. Mask bits above pin 48 can't be
    // sensed: they fail the check without appearing in the list.
    if ((mask & bit) && !(sensed & bit)) BadPinList[BadPinCount++] = pin;
  }
  BadPinList[BadPinCount] = 0;
  // The ground pin is left out because the test drives it itself. With mask 0x0F and ground on pin
  // 4, sensed 0x08 therefore still means an empty socket.
  NoChipFlag = (mask & ~GroundPinBit(gnd) & sensed) == 0 ? 1 : 0;
  return (sensed & mask) == mask;
}

}  // namespace

uint64_t GroundPinBit(int32_t gnd) {
  if (gnd >= 1 && gnd <= 64) return uint64_t(1) << (gnd - 1);
  // A value that is no pin number gets bit 63, above the 48 sensed pins, so masking it out removes
  // no real answer.
  return uint64_t(1) << 63;
}

uint64_t SensedPins() {
  uint64_t sensed = 0;
  // Byte 0 holds pins 1 to 8, so pin 17 is bit 0 of byte 2. The cast comes before the shift
  // because shifts reach 40 bits.
  for (int i = 0; i < 6; ++i) sensed |= uint64_t(ReplyBuffer[i]) << (8 * i);
  return sensed;
}

void EnterContactTest() {
  // Saved before the level is changed to 5000 below.
  SavedVpp = LastVpp;
  int model = Model();
  SetPinTestMode(1);
  FlushCommands();
  if (RegisterPullUps(model)) {
    WriteRegister(0x04, 0x0C);
    FlushCommands();
  } else if (model >= 3100) {
    SetPullUps(0);
    FlushCommands();
  } else {
    SetPullUps(0);
    SetVppLevel(5000);
    for (int i = 0; i < 20; ++i) PutCmd1(kLongWait);  // VPP settles
  }
}

void LeaveContactTest() {
  int model = Model();
  if (RegisterPullUps(model)) {
    WriteRegister(0x04, 0);
    FlushCommands();
    SetPinTestMode(0);
    return;
  }
  SendParam(0x28, 1);
  FlushCommands();
  SetPinTestMode(0);
  if (model < 3100) {
    SetVppLevel(SavedVpp);
  } else {
    FlushCommands();
  }
}

void SenseContactsOld(int32_t gnd) {
  SetGndPin(0);
  SetVppPin(0);
  SetVccPin(0);
  PutCmd1(kLongWait);
  EnterContactTest();
  // Only some socket pins carry VCC; these take VPP instead.
  switch (gnd) {
    case kGndPins11And30:
      SetVppPin(30);
      SetVccPin(11);
      break;
    case kGndPin13:
      SetVccPin(13);
      break;
    case 1:
    case 10:
    case 14:
    case 15:
    case 20:
    case 31:
      SetVppPin(gnd);
      break;
    default:
      SetVccPin(gnd);
  }
  PutCmd1(kLongWait);
  PutCmd1(kLongWait);
  // Sampled while the supply is still on the ground pin. The read inside flushes the queue and
  // waits for the reply, so the supplies are removed only afterwards.
  LatchBanks();
  SetVppPin(0);
  SetVccPin(0);
  LeaveContactTest();
}

// Drives the ground from VCC alone and leaves the VPP level unchanged, so SavedVpp plays no part
// here.
void SenseContacts(int32_t gnd) {
  SetGndPin(0);
  SetVppPin(0);
  SetVccPin(0);
  PutCmd1(kLongWait);
  SetPinTestMode(1);
  FlushCommands();
  SetPullUps(0);
  switch (gnd) {
    case kGndPins11And30:
      SetVccPin(11);
      SetVccPin(0x80 | 30);  // pin 30 beside pin 11
      break;
    case kGndPin13:
      SetVccPin(13);
      break;
    default:
      SetVccPin(gnd);
  }
  FlushCommands();
  PutCmd1(kLongWait);
  LatchBanks();
  SetVccPin(0);
  SendParam(0x28, 1);
  FlushCommands();
  SetPinTestMode(0);
  FlushCommands();
}

int BadPinSocketPins(int32_t model) {
  return (model == 2048 || model == 2049 || model >= 3000) ? 48 : 40;
}

int ShowBadPins(const int32_t* list, size_t size) {
  std::vector<int32_t> pins;
  // The limit caps the number of entries, not the pin numbers; a 0 entry ends the list earlier.
  size_t limit = std::min(size, size_t(BadPinSocketPins(Model())));
  for (size_t i = 0; list && i < limit && list[i] != 0; ++i) pins.push_back(list[i]);
  return Ui().BadPinDialog(pins);
}

int CheckPinContact(int32_t gnd, uint64_t reserved, uint64_t mask) {
  if (ChipIndex < 0) {
    ShowMsg("Не выбрано устройство!");
    return kContactStop;
  }
  int model = Model();
  if (model <= 0) {
    MessageBeep(kBeepError);
    if (model == -1) EndOnLinkFailure(kNoProgrammer);
    ShowMsg(kNoProgrammer);
    return kContactStop;
  }
  if (!ConfigurationLoaded()) {
    MessageBeep(kBeepError);
    ShowMsg("Не выбрано устройство!");
    return kContactStop;
  }
  if (model <= 853 && FirmwareMajor() < '5') return kContactGood;  // cannot sense
  // Auto mode senses even when the operator has switched the check off.
  if (AutoMode == 0 && ContactCheckEnabled == 0) return kContactGood;
  if (mask == 0) return kContactGood;

  for (;;) {
    Sense(gnd);
    if (Analyse(gnd, mask)) {
      ErrorFlag = 0;
      return kContactGood;
    }
    if (AutoMode) {
      ErrorFlag = 1;
      return kContactStop;
    }
    MessageBeep(kBeepError);
    if (NoChipFlag) {
      ShowMsg("Устройство не обнаружено!");
      ShowMainTab(3);
      ErrorFlag = 1;
      return kContactStop;
    }
    switch (ShowBadPins(BadPinList, kBadPinListSize)) {
      case kBadPinRetry:
        // Goes round the outer loop, so the pins are measured afresh before anything is decided.
        continue;
      case kBadPinIgnore:
        return kContactIgnored;
      default:
        ErrorFlag = 1;
        return kContactStop;
    }
  }
}

int RunAutoProgramWait(int32_t gnd, uint64_t reserved, uint64_t mask) {
  if (AutoMode == 0) return 0;
  return Ui().AutoProgramWait(gnd, reserved, mask);
}

void ResetContactCheck() {
  std::memset(BadPinList, 0, sizeof BadPinList);
  BadPinCount = 0;
  NoChipFlag = 0;
  AutoMode = 0;
  SavedVpp = 0;
}
