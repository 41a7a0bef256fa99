/*
 * Tests the programmer by driving supplies, ground and pull-ups onto the socket and reading the
 * pins back. The steps share SelfTestError, SelfTestPin and ErrorFlag: a step clears them, records
 * what it finds there, and RunSelfTest goes on only while SelfTestError is 0. TestSocketPins comes
 * first and also sets the SelfTestPinCount that bounds TestGndDrivers. CheckProgrammerState
 * differs in that it judges a reply, not pins, and also hands its code back to a caller outside
 * the chain.
 */
#include "shell/self_test.h"

#include <cstdio>
#include <string>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

int32_t SelfTestError = 0;
int32_t SelfTestPin = 0;
int32_t SelfTestPinCount = 40;

namespace {

constexpr const char* kChecking = "Проверка программатора... ";
constexpr const char* kRemoveChips = "Важно: извлеките устройства из программатора!";

uint8_t Firmware() { return FirmwareMajor(); }

// Wipes the previous step's result, so a caller must look at SelfTestError before it starts
// another step.
void ClearStep() {
  ErrorFlag = 0;
  SelfTestPin = 0;
  SelfTestError = 0;
}

// A step that goes on after a failure keeps just the last pin: with pins 3 and 7 bad, ErrorFlag
// grows by 2 and SelfTestPin ends as 7.
void Fail(int32_t code, int pin) {
  SelfTestError = code;
  SelfTestPin = pin;
  ++ErrorFlag;
}

// A longer text is cut at 63 bytes, and a Cyrillic letter takes two of them in UTF-8.
std::string WithPin(const char* format, int pin) {
  char text[64];
  std::snprintf(text, sizeof text, format, pin);
  return text;
}

}  // namespace

void RunSelfTest() {
  ClearLog();
  int model = Model();
  // Firmware() yields a character code, so the comparison is with '5' and not with the number 5.
  if (model <= 853 && Firmware() < '5') {
    ShowMsg("В этом режиме тест не возможен!");
    return;
  }
  // A lost link (-1) has no programmer to test either.
  if (model <= 0) {
    ShowMsg("Программатор не подключен!");
    return;
  }
  LogLine(kChecking);
  LogLine(kRemoveChips);
  LastBitstreamName = kNoBitstream;  // the next selection loads its own configuration again

  LoadFpgaBitstream("testpin.bit");
  SetPinTestMode(1);
  ClearStep();
  SetVppLevel(12000);
  SetVppPin(0);
  SetVccPin(0);
  SetVppLevel(0);
  SetGndPin(0);
  SetClockPin(0);
  SetVccLevel(4400);
  PutCmd1(0x1C);
  SetWaitBoxText(kChecking);

  TestSocketPins();
  ShowWaitBox(1);
  // Stopping at the first failure keeps its code: the next step would clear SelfTestError and the
  // verdict below would report a good programmer.
  if (SelfTestError == 0) CheckProgrammerState();
  if (SelfTestError == 0) TestVppLevels();
  if (SelfTestError == 0) TestGndDrivers();
  if (SelfTestError == 0) TestPullUps();
  if (SelfTestError == 0) TestVccDrivers();
  if (SelfTestError == 0) TestVppSwitch();
  HideWaitBox();
  // Some steps end with the pull-ups off, so they are switched on again here whether the chain
  // passed or stopped early.
  SetPullUps(1);

  if (SelfTestError != 0) {
    MessageBeep(kBeepError);
    LogLine("Программатор не в порядке!");
    LogLine(kRemoveChips);
  } else {
    MessageBeep(kBeepOk);
    LogLine("Программатор в порядке!");
  }
}

int32_t CheckProgrammerState() {
  ClearStep();
  int model = Model();
  uint8_t fw = Firmware();
  // These models, and those below 2009 with firmware '5' or later, pass without being asked.
  if (model <= 853) return 0;
  if (fw >= '5' && model < 2009) return 0;

  SendParam(0x25, 0);
  FlushCommands();
  ReadReply64(ReplyBuffer);
  const uint8_t* reply = ReplyBuffer;
  bool good;
  if (fw >= '3') {
    good = reply[0] == '4';
  } else {
    // With firmware before '3' a leading 'l' is good for every model, while a leading '3' is good
    // only for model 3000 and from 3100 up; a 2049 that answers '3' gets error 11.
    good = (model == 2049 && reply[0] == 'l' && reply[1] == 'h') || (model == 3000 && reply[0] == '3') ||
           (model >= 3100 && reply[0] == '3') || reply[0] == 'l';
  }
  if (good) return 0;
  // Recorded in the global for RunSelfTest and returned for AutoProCreate, which ends the process
  // on a nonzero result.
  SelfTestError = kSelfTestStateError;
  return kSelfTestStateError;
}

// With the pull-ups off and nothing grounded, a high reading on a pin other than the supplied one
// marks it bad. The loop does not stop there, so the log lists each bad pin.
void TestSocketPins() {
  LogLine("1. Тест разъема.");
  SelfTestPin = 0;
  SelfTestError = 0;
  int model = Model();
  SetPinTestMode(1);
  SetPullUps(0);
  FlushCommands();
  SetGndPin(0);
  SetVppLevel(5000);
  // Pin 20 carries a supply; every other pin must stay low.
  if (model < 3000) {
    SetVppLevel(5000);
    SetVppPin(20);
  } else {
    SetVccLevel(3300);
    SetVccPin(20);
  }
  SelfTestPinCount = model > 2048 ? 48 : 40;
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    // Pin 20 is high by design here; pin 40 is left out only when the firmware is exactly '5'.
    if (pin == 20 || (pin == 40 && Firmware() == '5')) continue;
    if (ReadPin(pin) != 0) {
      Fail(kSelfTestSocketPin, pin);
      LogBadPin(pin);
    }
  }
  SetVppPin(0);
  SetVccPin(0);
  SetPullUps(1);
  SetPinTestMode(0);
}

void TestVppLevels() {
  // Returning before ClearStep leaves SelfTestError as it was, which is 0 within the chain, so the
  // next step still runs.
  if (Model() >= 3000) return;
  ClearStep();
  LogLine("3. Тест значений Vpp.");
  SetVppLevel(10000);
  SetPullUps(0);
  SetAuxVppPin(40);
  // Recorded with pin 0, as the failure is charged to the level and not to a socket pin.
  if (ReadPin(40) == 0) Fail(kSelfTestVppLevel, 0);
  SetAuxVppPin(0);
}

// Works in two passes. With no pin grounded, each listed pin must read high through its pull-up;
// only then is each one grounded and released in turn. This keeps a missing pull-up level (6)
// apart from a faulty switch (7).
void TestGndDrivers() {
  ClearStep();
  LogLine("4. Тест GND.");
  SetPinTestMode(1);
  SetPullUps(1);
  FlushCommands();
  SetGndPin(0);
  for (int i = 0; GndPinAt(i) != 0; ++i) {
    int pin = GndPinAt(i);
    if (ReadPin(pin) == 0) {
      Fail(kSelfTestGndLevel, pin);
      LogBadPin(pin);
    }
  }
  if (SelfTestError != 0) return;
  // The list ends at its first 0, within the socket's pin count.
  for (int i = 0; i < SelfTestPinCount && GndPinAt(i) != 0; ++i) {
    int pin = GndPinAt(i);
    SetGndPin(pin);
    bool grounded = ReadPin(pin) == 0;
    // Released before the result is judged, so the return below never leaves the pin grounded. The
    // second reading is skipped when the first already failed.
    SetGndPin(0);
    bool released = grounded && ReadPin(pin) != 0;
    if (!grounded || !released) {
      Fail(kSelfTestGndSwitch, pin);
      LogBadPin(pin);
      return;
    }
  }
}

// With all supplies off, the pull-ups alone decide the level: every pin must read high with them
// on and low with them off. Either pass stops at its first bad pin, so SelfTestPin is the lowest
// one that failed.
void TestPullUps() {
  if (Firmware() > '4') return;
  LogLine("5. Тест RP10k.");
  ClearStep();
  SelfTestPinCount = Model() >= 2048 ? 48 : 40;
  SetVccLevel(0);
  SetGndPin(0);
  SetVccPin(0);
  SetVppPin(0);
  SetPinTestMode(1);
  SetPullUps(1);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    if (ReadPin(pin) == 0) {
      Fail(kSelfTestVccOffOrPullUp, pin);
      return;
    }
  }
  SetPullUps(0);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    if (ReadPin(pin) != 0) {
      Fail(kSelfTestVccOffOrPullUp, pin);
      LogBadPin(pin);
      return;
    }
  }
}

// The pull-ups are off, so a listed pin should be high only while VCC is switched to it.
// SelfTestPin stays 0 in this step; the failing pins go to the log.
void TestVccDrivers() {
  LogLine("6. Тест Vcc.");
  ClearStep();
  SetVppLevel(0);
  SetVppPin(0);
  SetGndPin(0);
  SetVccLevel(3300);
  SetPinTestMode(1);
  SetPullUps(0);
  FlushCommands();
  for (int i = 0; VccPinAt(i) != 0; ++i) {
    int pin = VccPinAt(i);
    SetVccPin(pin);
    PutCmd1(0x1B);
    if (ReadPin(pin) == 0) {
      ++ErrorFlag;
      // A later failure replaces the code: one pin failing to switch on (4) and a later one
      // failing to switch off (5) leave 5.
      SelfTestError = kSelfTestVccOn;
      LogBadPin(pin);
      LogLine("Vсс ошибка пина 4!");
    }
    SetVccPin(0);
    PutCmd1(0x1B);
    if (ReadPin(pin) != 0) {
      ++ErrorFlag;
      SelfTestError = kSelfTestVccOffOrPullUp;
      LogBadPin(pin);
      LogLine("Vсс ошибка пина 5!");
    }
  }
}

void TestVppSwitch() {
  LogLine("7. Тест ключа Vpp.");
  ClearStep();
  SetVccLevel(0);
  SetVccPin(0);
  SetGndPin(0);
  SetVppLevel(13000);
  SetPinTestMode(1);
  SetPullUps(0);
  FlushCommands();
  for (int i = 0; VppPinAt(i) != 0; ++i) {
    int pin = VppPinAt(i);
    SetVppPin(pin);
    PutCmd1(0x1A);
    FlushCommands();
    uint8_t on = ReadPin(pin);
    SetVppPin(0);
    PutCmd1(0x1A);
    FlushCommands();
    uint8_t off = ReadPin(pin);
    // Both readings are taken before judging, so VPP is already off when a failure is logged. If
    // on is 0, the "without Vpp" text is chosen whatever off reads.
    if (on == 0 || off != 0) {
      Fail(kSelfTestVppSwitch, pin);
      LogBadPin(pin);
      LogLine(WithPin(on == 0 ? "Пин %d без Vpp!" : "Пин %d не верное Vpp!", pin));
    }
  }
  SetVppPin(0);
}

void ResetSelfTest() {
  SelfTestError = 0;
  SelfTestPin = 0;
  SelfTestPinCount = 40;
}
