#include "link/detect.h"

#include <cstring>

#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "link/usb_device.h"

char ProgrammerId[32] = {};
uint8_t ProgrammerInfo[64] = {};

// "vtm2005+" stands before "vtm2005" so that the plus variant is a 2006.
const ModelId ModelIdTable[16] = {
    {"vtm853", 853},   {"vtm2005+", 2006}, {"vtm2006", 2006}, {"vtm2007", 2007},
    {"vtm2008", 2008}, {"vtm2009", 2009},  {"vtm2049", 2049}, {"vtm2004", 2004},
    {"vtm2005", 2005}, {"vtm3000", 3000},  {"vtm3100", 3100}, {"vtm3200", 3200},
    {"vtm0081", 81},   {"vtm0082", 82},    {"vtm159", 159},   {"vtm2011", 2011},
};

int32_t ModelFromReply(const char* reply, size_t length) {
  for (const ModelId& entry : ModelIdTable) {
    size_t n = std::strlen(entry.identifier);
    if (n <= length && std::memcmp(reply, entry.identifier, n) == 0) return entry.model;
  }
  return 0;
}

namespace {

constexpr uint32_t kDrainTimeoutMs = 50;
constexpr int kDrainReads = 64;

// Replies still waiting from before (an earlier run, an attempt that read too
// little) would be taken for the answers to what we ask next: read them away.
// Nothing was asked since, so a short wait shows that none is left.
void DrainPendingReplies() {
  uint8_t scrap[512];
  for (int i = 0; i < kDrainReads; ++i) {
    if (UsbBulkReadWithin(scrap, sizeof scrap, kDrainTimeoutMs) == 0) return;
  }
}

bool Identify() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    DrainPendingReplies();
    SendParam(0x11, 0);
    PutCmd1(0x07);
    FlushCommands();
    uint32_t got = ReceiveBulk(ReplyBuffer, 64);
    if (got == 64 && ReplyBuffer[0] == uint8_t(ModelIdTable[0].identifier[0])) return true;
  }
  return false;
}

// The four characters after "ver"; left all NUL when the reply holds no "ver",
// which makes every firmware threshold test fail safe.
void TakeFirmwareVersion() {
  std::memset(FirmwareVersion, 0, sizeof FirmwareVersion);
  const char* ver = nullptr;
  for (size_t i = 0; i + 3 <= 16; ++i) {
    if (std::memcmp(ProgrammerId + i, "ver", 3) == 0) {
      ver = ProgrammerId + i + 3;
      break;
    }
  }
  if (!ver) return;
  size_t available = size_t(ProgrammerId + 16 - ver);
  std::memcpy(FirmwareVersion, ver, available < 4 ? available : 4);
}

void SwitchEverythingOff() {
  SetPinTestMode(1);
  SetVppLevel(0);
  SetAuxVppPin(0);
  SetVccLevel(0);
  SetGndPin(0);
  SetVppPin(0);
  SetVccPin(0);
  SetAuxVppPin(0);
  FlushCommands();
}

}  // namespace

int HardwareTooOld() {
  if (FirmwareMajor() < '6') {
    ShowMsg(kTextHardwareTooOld);
    return 1;
  }
  return 0;
}

int DetectProgrammer() {
  if (GetDriverVersion() < 1000) return 0;
  std::memset(ProgrammerId, 0, sizeof ProgrammerId);
  if (ProgrammerModel != 0) CloseUsbDriver();
  ProgrammerModel = 0;

  if (!OpenProgrammer()) {
    MessageBeep(kBeepError);
    ShowMsg("Не могу найти программатор!\nВозможно не подключен кабель USB.");
    return 0;
  }
  if (!Identify()) {
    LogLine("Ошибка чтения!*读错误!");
    return 0;
  }
  int32_t model = ModelFromReply(reinterpret_cast<const char*>(ReplyBuffer), 64);
  if (model == 0) {
    ProgrammerModel = 0;
    LogLine("Не найден программатор Quolvender!");
    return 0;
  }
  ProgrammerModel = model;
  std::memcpy(ProgrammerId, ReplyBuffer, 16);
  TakeFirmwareVersion();

  PutCmd1(0x0D);
  PutCmd1(0x07);
  FlushCommands();
  std::memset(ProgrammerInfo, 0, sizeof ProgrammerInfo);  // a short answer leaves nothing stale
  ReceiveBulk(ProgrammerInfo, 64);
  if (ProgrammerInfo[0] != 'i') std::memset(ProgrammerInfo, 0, sizeof ProgrammerInfo);

  SwitchEverythingOff();
  LogLine("Quolvender 77 ");
  LogLine("Подключение OK");
  return 1;
}

void ResetDetection() {
  std::memset(ProgrammerId, 0, sizeof ProgrammerId);
  std::memset(ProgrammerInfo, 0, sizeof ProgrammerInfo);
}
