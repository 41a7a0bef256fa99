// The user manual, a PDF file beside the program, opened with the desktop's viewer.
#pragma once

#include <string>

extern const char kManualFileName[];  // "zo77manual.pdf"

// Opens ProgramFolder + the manual's name; "Не могу открыть PDF-файл!" when the
// file is missing or no viewer starts.
void ManualExecute();
