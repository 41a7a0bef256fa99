#include "modules/mcs51/mcs51_eprom.h"

#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

void EpromPattern(const Mcs51State& s, const char* levels) { SetMcs51ModePins(s, levels); }

void EpromPulses(int pulses) {
  for (int k = 0; k < pulses; ++k) {
    SetPinLow(Pin51::kProg);
    PutCmd1(kCmd51Wait19);
    SetPinHigh(Pin51::kProg);
  }
}

void EpromProgramByte(uint8_t b, int pulses) {
  PutCmd2(kCmd51DataPort, b);
  EpromPulses(pulses);
}

bool EpromVppOn() {
  FlushCommands();
  if (!Mcs51SupplyHolds()) return false;
  SetVppPin(SocketVppPin);
  return Mcs51SupplyHolds();
}

void EpromReadStrobe(Mcs51State&) {
  SetPinLow(kEpromP27);
  PutCmd1(kCmd51LatchData);
  SetPinHigh(kEpromP27);
}

bool CheckEpromId(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes, const char* refusal) {
  // Without a signature there is nothing to compare: a stale one would pass.
  if (!readId(s)) {
    ErrorFlag = 1;
    return false;
  }
  ErrorFlag = 0;
  char text[64];
  if (bytes >= 3) {
    std::snprintf(text, sizeof text, "R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)", LastReadId[0], LastReadId[1],
                  LastReadId[2], ExpectedId[0], ExpectedId[1], ExpectedId[2]);
  } else {
    std::snprintf(text, sizeof text, "R=(%02x,%02x)  S=(%02x,%02x)", LastReadId[0], LastReadId[1], ExpectedId[0],
                  ExpectedId[1]);
  }
  LogLine(text);
  if (Mcs51IdAccepted(bytes)) return true;
  if (refusal != nullptr) LogLine(refusal);
  ErrorFlag = 1;
  return false;
}

void LogEpromId(int bytes) {
  char text[32];
  if (bytes >= 3) {
    std::snprintf(text, sizeof text, "%02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2]);
  } else {
    std::snprintf(text, sizeof text, "%02x,%02x", LastReadId[0], LastReadId[1]);
  }
  LogLine(text);
}

void DallasWatchdogLeftOff(uint8_t watchdog) {
  constexpr const char* kNothingToWrite = "WDT не выбран: записывать нечего*未选WDT: 无需写入";
  constexpr const char* kAlreadyOn = "Сторожевой таймер в ИМС уже включён!*芯片看门狗已启用!";
  if (!DallasWatchdogTook(watchdog)) {
    NoteResult(kNothingToWrite);
    return;
  }
  FailWith(kAlreadyOn);
  ErrorAddress = static_cast<int32_t>(kDallasWatchdogAt);
  ErrorKind = kFailureAtAddress;
  ErrorValue = watchdog;
}

void LogDallasId(uint8_t watchdog) {
  char text[48];
  std::snprintf(text, sizeof text, "ID= %02x,%02x,%02x,  Watchdog=%02x", LastReadId[0], LastReadId[1], LastReadId[2],
                watchdog);
  LogLine(text);
}
