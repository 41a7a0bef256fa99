/*
 * Ends the process after a link failure in a fixed order: supplies off, work kept through the
 * installed callback, message logged or shown, exit.
 */
#include "link/link_failure.h"

#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "platform/end_process.h"

const char kNoProgrammer[] = "Без программатора не работает!";

namespace {

WorkKeeper Keeper = nullptr;
bool Ending = false;

}  // namespace

void InstallWorkKeeper(WorkKeeper keeper) { Keeper = keeper; }

void EndOnLinkFailure(const std::string& message, FailureShown shown) {
  // If switching off or keeping the work fails and re-enters here, exit at once instead of
  // recursing.
  if (Ending) EndProcess(1);  // a failure while the work is being kept
  struct EndingScope {
    EndingScope() { Ending = true; }
    ~EndingScope() { Ending = false; }  // tests go on after the end
  } ending;
  // 0 (no programmer) and -1 (link lost) both skip this, as nothing would answer.
  if (Model() > 0) SuppliesOffBeforeEnd();
  const std::string kept = Keeper ? Keeper() : std::string();
  if (shown == FailureShown::kLog) LogLine(message);
  if (shown == FailureShown::kMessage || !kept.empty()) {
    std::string text = LangText(message);
    if (!kept.empty()) text += "\n" + LangText(kept);
    Ui().MessageBox(text);
  }
  EndProcess(1);
}
