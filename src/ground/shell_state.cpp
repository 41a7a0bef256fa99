/*
 * Defines the shell's shared globals and puts them back to fixed values in one call, together with
 * the HEX layout settings that hex_data_layout.cpp defines.
 */
#include "ground/shell_state.h"

#include <cstring>

#include "ground/hex_data_layout.h"

uint8_t CodeBuffer[kCodeBufferSize];
int32_t Options[kOptionCount];
int32_t ChipInfo[kDeviceInfoWords] = {0xFFFF};
int32_t CodeEnd = 0xFFFF;
int32_t ViewStart = 0;
int32_t ViewEnd = 0xFFFF;
int32_t AddressBase = 0;
std::string DataAreaLabel = "Данн:";
int32_t LoadOffset = 0;
int32_t LoadedEnd = 0;
std::string ProgramFolder;
std::string DataFileName = "No";
std::string ProjectFileName = "No";
int32_t ProjectChangeFlags = 0;

// ProgramFolder is left as it is. A global added above needs its own line here, or its value
// outlives the reset.
void ResetShellState() {
  std::memset(CodeBuffer, 0xFF, sizeof CodeBuffer);
  std::memset(Options, 0, sizeof Options);
  std::memset(ChipInfo, 0, sizeof ChipInfo);
  // Has to follow the memset, which clears this word too.
  ChipInfo[lastCodeAddress] = 0xFFFF;
  CodeEnd = 0xFFFF;
  ViewStart = 0;
  ViewEnd = 0xFFFF;
  AddressBase = 0;
  HexDataAddress = 0;
  HexDataStep = kHexDataSpread;
  HexConfig = {};
  DataAreaLabel = "Данн:";
  LoadOffset = 0;
  LoadedEnd = 0;
  DataFileName = "No";
  ProjectFileName = "No";
  ProjectChangeFlags = 0;
}
