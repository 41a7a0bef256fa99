/*
 * Gives the shell's shared state its storage; the reset leaves ProgramFolder as it is.
 */
#include "shell/shell_state.h"

#include <cstring>

uint8_t CodeBuffer[kCodeBufferSize];
int32_t Options[kOptionCount];
int32_t CodeEnd = 0xFFFF;
std::string ProgramFolder;

void ResetShellState() {
  std::memset(CodeBuffer, 0xFF, sizeof CodeBuffer);
  std::memset(Options, 0, sizeof Options);
  CodeEnd = 0xFFFF;
}
