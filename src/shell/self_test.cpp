#include "shell/self_test.h"

#include "link/commands.h"
#include "link/link_state.h"

int32_t SelfTestError = 0;
int32_t SelfTestPin = 0;

int32_t CheckProgrammerState() {
  ErrorFlag = 0;
  SelfTestPin = 0;
  SelfTestError = 0;
  int32_t model = ProgrammerModel;
  char fw = FirmwareVersion[0];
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
    good = (model == 2049 && reply[0] == 'l' && reply[1] == 'h') ||
           (model == 3000 && reply[0] == '3') || (model >= 3100 && reply[0] == '3') ||
           reply[0] == 'l';
  }
  if (good) return 0;
  SelfTestError = kSelfTestStateError;
  return kSelfTestStateError;
}

void ResetSelfTest() {
  SelfTestError = 0;
  SelfTestPin = 0;
}
