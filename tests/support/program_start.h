// What the program's start hands to the layers below the shell, as main and
// WinMain do: the family table to the registry, and to the link the keeper of
// the work at a link failure. The test mains install both once.
#pragma once

#include "families/family_table.h"
#include "shell/kept_work.h"

inline void InstallProgramStart() {
  InstallFamilyTable(FamilyTable);
  InstallWorkKeeper(KeepWorkAtEnd);
}
