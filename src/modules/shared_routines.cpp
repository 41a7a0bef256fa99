/*
 * Turns pauses and UART bytes into queued programmer commands: WaitSteps(25) queues two long waits
 * and loses the other five steps, while WaitSteps(9) queues nine short ones.
 */
#include "modules/shared_routines.h"

#include "link/commands.h"

namespace {

constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;
constexpr int32_t kShortWaitsPerLong = 10;
constexpr uint8_t kUartSend = 0x68;

}  // namespace

void WaitSteps(int32_t count) {
  if (count >= kShortWaitsPerLong) {
    for (int32_t i = 0; i < count / kShortWaitsPerLong; ++i) PutCmd1(kLongWait);
  } else {
    for (int32_t i = 0; i < count; ++i) PutCmd1(kShortWait);
  }
  FlushCommands();
}

void UartSendByte(uint8_t b) { PutCmd2(kUartSend, b); }
