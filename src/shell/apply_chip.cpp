#include "shell/apply_chip.h"

#include <cstring>

#include "catalogue/contract.h"
#include "catalogue/registry.h"
#include "link/link_state.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"

void ApplyChip() {
  std::memset(Options, 0, sizeof Options);
  if (CurrentEntry == nullptr) return;
  CurrentEntry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  CurrentEntry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  CurrentEntry(kOpAfterDescribe, CodeBuffer, Options, Directives);
  GndPin = ChipInfo[gndPin];
  PinMask = UnpackPinMask(ChipInfo);
}

void SetAddressRange(int32_t last) {
  Options[64] = 0;
  Options[65] = last;
  Options[66] = 0;
  ShowConfigWords();
}
