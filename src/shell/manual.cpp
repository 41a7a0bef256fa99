#include "shell/manual.h"

#include <filesystem>

#include "ground/shell_state.h"
#include "ground/ui_services.h"

const char kManualFileName[] = "zo77manual.pdf";

void ManualExecute() {
  const std::string path = ProgramFolder + kManualFileName;
  std::error_code ec;
  // The desktop's opener starts even for a missing file and reports nothing back.
  if (!std::filesystem::is_regular_file(path, ec) || !OpenDocument(path)) ShowMsg("Не могу открыть PDF-файл!");
}
