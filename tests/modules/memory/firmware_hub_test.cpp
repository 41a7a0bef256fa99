// The firmware-hub flash modules (I82802, SST49LF008): the bytes of the hub
// configuration's bus primitives, selection and description, and round trips
// through the firmware-hub chip models on the "i82802" configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/memory/firmware_hub.h"
#include "modules/memory/memory_session.h"

namespace {

std::vector<uint8_t> Queued() { return {CommandBuffer, CommandBuffer + CommandLength}; }

// --- Bus primitives -----------------------------------------------------------

struct Primitive {
  const char* name;
  const char* firmware;
  void (*queue)();
  std::vector<uint8_t> bytes;
};

const Primitive kPrimitives[] = {
    {"address on ports 3 to 5", "4.00", [] { HubSetAddress(0x0F5A3C); }, {0x13, 0x3C, 0x14, 0x5A, 0x15, 0x0F}},
    {"command cycle", "4.00", [] { HubCommand(0x90); }, {0x4C, 0x90}},
    {"read set-up and 1024 bytes", "4.00", [] { PutCmd1(kHubRead); }, {0x37}},
    {"signal 3 low, 1 high", "4.00", [] { HubSignalLow(3); HubSignalHigh(1); }, {0x12, 0x03, 0x12, 0x81}},
    {"reading: direction released first", "4.00", HubListen, {0x12, 0x81, 0x12, 0x03}},
    {"driving: outputs off first", "4.00", HubDrive, {0x12, 0x83, 0x12, 0x01}},
    {"program byte, firmware 2", "2.10", [] { HubProgramByte(0xA5); }, {0x3D, 0xA5}},
    {"program byte, firmware 3 on", "3.00", [] { HubProgramByte(0xA5); }, {0x3D, 0xA5, 0x00}},
    {"JEDEC program byte", "4.00", [] { HubProgramJedecByte(0x5A); }, {0x3C, 0x5A, 0x1D}},
    {"older cycle, first form",
     "4.00",
     [] { HubOlderCommand(0xAA, false); },
     {0x12, 0x82, 0x0A, 0x12, 0x39, 0x12, 0x02, 0x0A, 0x12, 0x29, 0x12, 0x82, 0x10, 0xAA, 0x12, 0x04, 0x12, 0x84}},
    {"older cycle, second form",
     "4.00",
     [] { HubOlderCommand(0x55, true); },
     {0x12, 0x82, 0x0A, 0x12, 0x59, 0x12, 0x02, 0x0A, 0x12, 0x49, 0x12, 0x82, 0x10, 0x55, 0x12, 0x04, 0x12, 0x84}},
};

TEST(FirmwareHubBus, PrimitivesQueueTheConfigurationsBytes) {
  for (const Primitive& p : kPrimitives) {
    SimLinkScope scope(3000, p.firmware);
    scope.Assume(3000, p.firmware);
    ResetCommandQueue();
    p.queue();
    EXPECT_EQ(Queued(), p.bytes) << p.name;
    ResetCommandQueue();
  }
}

}  // namespace
