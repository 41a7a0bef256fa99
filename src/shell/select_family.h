// Choosing a device: its family key's module becomes current and the chip is
// applied to the main window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Makes the module of tail's family key current and applies the chip; 1 when it
// did, 0 when the line names no built module. The chip index, identification
// bytes, address base and data-area caption change only when it does. A line
// the module itself refuses is applied all the same (its module's operations
// then say why): the operator's ways of choosing go through ChooseChip.
int32_t SelectFamily(std::string_view tail);

// What choosing a chip came to.
enum class ChipChoice {
  kChosen,
  kNoModule,  // the line's family key has no module
  kRefused,   // its module refused the line (and said why)
};

// The one way the operator chooses a chip (list dialog, tree dialog, a project,
// the start-up project): the name, line and list variant become the chosen
// device, its family is selected and the chip is shown (status line, TypeName
// label, window). A line that is not chosen leaves everything the operator had
// as it was before: no part of the window, no range and no state ever shows
// it, and the chip chosen before, if any, still runs every operation.
ChipChoice ChooseChip(const std::string& name, const std::string& tail, int32_t variant);

// The operator chose a device in a selection dialog: ChooseChip, 1 when the
// chip is chosen, else 0.
int32_t ChooseDevice(const std::string& name, const std::string& tail, int32_t variant);

// Everything the operator has of the chosen chip, as it stands when taken:
// device line, name and list variant, the current module, chip index and
// identification, what the selection set for the buffer files, ChipInfo, the
// directive list, ranges, option words, grids, option boxes, the Go list and
// its ticks, placement pictures, project change flags and what a close keeps.
class ChosenChipState {
 public:
  ChosenChipState();
  ~ChosenChipState();
  ChosenChipState(const ChosenChipState&) = delete;
  ChosenChipState& operator=(const ChosenChipState&) = delete;

  // How far the choice went that is undone.
  enum class Undo {
    kNoModule,  // nothing was selected
    kRefused,   // a module refused the line; nothing was shown
    kApplied,   // the chip was chosen and shown (a project then found damaged)
  };
  // Puts it all back. Where the undone choice overwrote the module's own
  // selection (the same module refused a line, or another chip was applied),
  // the chip before is selected again first, quietly; then the operator's
  // values come back over what that selection built, and the window shows them.
  void PutBack(Undo undo) const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
