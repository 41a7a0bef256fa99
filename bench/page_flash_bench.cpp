// Writing and verifying a 2 MiB MX29F1610 on its SO44 adapter through
// MX29X161X, on both roads a page takes: byte by byte through the ports
// (firmware 4, the stand-in configuration) and as an uploaded block with the
// page command (firmware 6, the pin map): host time and bulk transfers per KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "modules/family_entries.h"
#include "sim/chips/flash_29w.h"
#include "sim/config_adapter_bus.h"
#include "write_verify.h"

namespace {

constexpr const char* kLine = "MX29X161X 1 mem=5 dly=17000 vcc=5000";
constexpr uint32_t kSize = 0x200000;

void WriteAndVerify(benchmark::State& state, const char* firmware) {
  OpenSimulatedProgrammer(3000, firmware);
  ProgramFolder = QUOLVENDER_DATA "/";  // the stand-in configuration of firmware 4
  ExpectedId[0] = 0;
  SelectSimulatedChip(MX29X161X_Entry, "MX29F1610", kLine, 1);
  Options[64] = 0;
  Options[65] = int32_t(kSize - 1);
  Options[66] = 0;
  Options[128] = 0;  // the typical page time
  for (uint32_t a = 0; a < kSize; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, MX29X161X_Entry, kSize, [](SimProgrammer& sim) {
    auto chip = std::make_shared<Flash29w>(WideFlashPart("MX29F1610"));
    InsertOnAdapterBus(sim, chip, "mx1611sop44");
    return [chip] { return std::equal(chip->memory.begin(), chip->memory.end(), CodeBuffer); };
  });
}

}  // namespace

static void BM_PageFlashPorts2MiB(benchmark::State& state) { WriteAndVerify(state, "4.00"); }
BENCHMARK(BM_PageFlashPorts2MiB)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_PageFlashUpload2MiB(benchmark::State& state) { WriteAndVerify(state, "6.00"); }
BENCHMARK(BM_PageFlashUpload2MiB)->Unit(benchmark::kSecond)->Iterations(1);
