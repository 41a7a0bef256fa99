// The project file type known to the desktop: a MIME type for the extension and a
// desktop entry that opens such files with the program, in the user's data folder.
#pragma once

#include <string>

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; ends with '/'.
std::string DataHomeFolder();

// "Zelmor_Project" -> "application/x-zelmor-project".
std::string MimeTypeName(const std::string& typeName);

// The exe as one argument of a desktop entry's Exec line (quoted and escaped).
std::string DesktopExecArgument(const std::string& exe);

// Writes mime/packages/<type>.xml (files "*" + extension, comment = description)
// and applications/<description>.desktop (open command: exe with the file), then
// refreshes the desktop's caches where their tools exist. 1 when both files were
// written, else 0; the second is not written when the first fails.
int RegisterFileType(const std::string& extension, const std::string& typeName,
                     const std::string& exe, const std::string& description);
