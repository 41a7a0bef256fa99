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

// Counters of a benchmark that reads or writes a whole chip: bulk transfers each
// way per run, chip bytes per transfer (the chip's size from ChipInfo), failures.
inline void ReportTransfers(benchmark::State& state, uint64_t writes, uint64_t reads, uint64_t failures) {
  const double size = double(ChipInfo[lastCodeAddress]) + 1.0;
  const double runs = double(state.iterations());
  state.counters["bulk writes"] = double(writes) / runs;
  state.counters["bulk reads"] = double(reads) / runs;
  state.counters["chip bytes/transfer"] = size * runs / double(writes + reads);
  state.counters["failures"] = double(failures);
}
