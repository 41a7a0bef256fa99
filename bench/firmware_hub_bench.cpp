// Writing and verifying a whole 82802AC (1 MiB firmware hub, I82802) against
// the simulated programmer opened through the USB stack: host time per run,
// and bulk transfers per KiB. Each run starts from an erased chip.
#include <cstring>
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chips/flash_hub.h"
#include "sim/config_firmware_hub.h"

static void BM_I82802WriteVerify82802AC(benchmark::State& state) {
  SelectOnSimulator(I82802_Entry, "N82802AC", "I82802 3 #89 AC 00 00", 3);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  Options[64] = 0;
  Options[65] = int32_t(size - 1);
  Options[66] = 0;
  TimeWriteAndVerify(state, I82802_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<StatusHubChip>(Flash82802("82802AC"));
    InsertFirmwareHub(sim, chip);
    return [chip, size] { return std::memcmp(CodeBuffer, chip->memory.data(), size) == 0; };
  });
}
BENCHMARK(BM_I82802WriteVerify82802AC)->Unit(benchmark::kMillisecond)->Iterations(3);
