// The simulated programmer opened through the whole USB stack, as the program
// opens a real one, for the benchmarks that drive modules or the link.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/usb_device.h"
#include "platform/folders.h"
#include "platform/kernel_driver.h"
#include "platform/sim_driver.h"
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

// The chip chosen as the shell chooses it: its name, device line and row, then
// the module's selection and description, and the end of its code image.
inline void SelectSimulatedChip(FamilyEntry entry, const char* name, const char* line, int32_t index) {
  DeviceName = name;
  DeviceLine = line;
  ChipIndex = index;
  entry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  entry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  CodeEnd = ChipInfo[lastCodeAddress];
}
// The sizes of the bulk writes from here on: how much of the command stream
// goes out in writes of 1 KiB or more.
inline void RestartWriteSizes() {
  SimProgrammer& programmer = TheSimProgrammer();
  programmer.bulkWriteBytes = programmer.largeWriteBytes = 0;
}
inline void ReportWriteSizes(benchmark::State& state) {
  const SimProgrammer& programmer = TheSimProgrammer();
  const double all = double(programmer.bulkWriteBytes);
  state.counters["% bytes in 1 KiB+ writes"] = all > 0 ? 100.0 * double(programmer.largeWriteBytes) / all : 0.0;
}
// The bulk transfers and failures of a benchmark's runs of module operations.
struct TransferTally {
  uint64_t writes = 0;
  uint64_t reads = 0;
  uint64_t failures = 0;

  // The simulator's counts from zero, for the run about to start.
  static void Restart() {
    SimProgrammer& programmer = TheSimProgrammer();
    programmer.bulkWrites = programmer.bulkReads = 0;
    RestartWriteSizes();
  }
  // A run that ended, failed or not, and what it sent and read.
  void Add(bool failed) {
    const SimProgrammer& programmer = TheSimProgrammer();
    failures += failed ? 1 : 0;
    writes += programmer.bulkWrites;
    reads += programmer.bulkReads;
  }
};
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
// Bulk transfers each way per KiB of the chip's image and per run, and failures.
inline void ReportTransfersPerKiB(benchmark::State& state, uint64_t writes, uint64_t reads, uint64_t failures) {
  const double kib = (double(ChipInfo[lastCodeAddress]) + 1.0) / 1024.0;
  const double runs = double(state.iterations());
  state.counters["bulk writes/KiB"] = double(writes) / runs / kib;
  state.counters["bulk reads/KiB"] = double(reads) / runs / kib;
  state.counters["failures"] = double(failures);
}
