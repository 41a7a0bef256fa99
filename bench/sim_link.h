// The simulated programmer opened through the whole USB stack, as the program
// opens a real one, for the benchmarks that drive modules or the link.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "catalogue/contract.h"

#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/usb_device.h"
#include "platform/folders.h"
#include "platform/kernel_driver.h"
#include "platform/sim_driver.h"
#include "shell/shell_state.h"
#include "sim/sim_programmer.h"

// A fresh simulator of this model and firmware, keeping no record of the wire,
// attached and opened; the link's model and firmware set as detection would,
// no configuration loaded, the shell state fresh and the program folder beside
// the executable. False when the link did not open.
inline bool OpenSimulatedProgrammer(int32_t model, const char* firmware) {
  ProgrammerChoice choice;
  choice.backend = ProgrammerBackend::kSim;
  ChooseProgrammer(choice);
  ResetSimDriver();
  SimProgrammer& programmer = TheSimProgrammer();
  programmer.SetIdentity(model, firmware);
  programmer.recording = false;
  SimDetach();
  SimAttach();
  if (!OpenUsbDevice(0x2471, 0x0853)) return false;
  ProgrammerModel = model;
  std::memset(FirmwareVersion, 0, sizeof FirmwareVersion);
  std::memcpy(FirmwareVersion, firmware, 4);
  ResetBitstream();
  ResetShellState();
  ProgramFolder = ExecutableFolder();
  return true;
}

// Write then verify of `size` bytes of CodeBuffer through `entry`, timed, a
// fresh chip each round: `insert` puts it in (untimed) and returns a check
// that the chip holds the buffer afterwards. Counters: bulk transfers per KiB,
// and failures (a failed operation, or a chip that does not hold the buffer).
template <typename Insert>
void TimeWriteAndVerify(benchmark::State& state, FamilyEntry entry, uint32_t size, Insert insert) {
  SimProgrammer& sim = TheSimProgrammer();
  uint64_t writes = 0;
  uint64_t reads = 0;
  uint64_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto holdsBuffer = insert(sim);
    sim.bulkWrites = sim.bulkReads = 0;
    state.ResumeTiming();

    failures += uint64_t(entry(kOpWrite, CodeBuffer, Options, nullptr));
    failures += uint64_t(entry(kOpVerify, CodeBuffer, Options, nullptr));
    failures += !holdsBuffer();
    writes += sim.bulkWrites;
    reads += sim.bulkReads;
  }
  const double kib = double(size) / 1024.0 * double(state.iterations());
  state.counters["transfers/KiB"] = double(writes + reads) / kib;
  state.counters["bulk writes/KiB"] = double(writes) / kib;
  state.counters["bulk reads/KiB"] = double(reads) / kib;
  state.counters["failures"] = double(failures);
  ResetSimProgrammer();
}
