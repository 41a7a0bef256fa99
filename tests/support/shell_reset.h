// The operator shell as a fresh start leaves it: buffer and options, device
// lists, family registry, module contract, chip window, operations, contact
// check and socket pictures. Tests of whole runs start from here.
#pragma once

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/contact_check.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/pictures.h"

inline void ResetOperatorShell() {
  ResetShellState();
  ResetDeviceListState();
  ResetRegistryState();
  ResetContractState();
  ResetChipWindow();
  ResetOperations();
  ResetContactCheck();
  Placement = PlacementState{};
}
