// Every file the program reads is a regular file, or a link to one. Anything
// else under its name (a folder, a pipe, a device, a socket, a link that leads
// nowhere) is refused before it is opened, with the file named and why:
// opening a pipe for reading waits for a writer, and a device may never end.
#pragma once

#include <string>

#include "platform/whole_file.h"

// Why what is of `kind` is neither read nor replaced, both halves; nullptr for
// a file and for nothing there.
const char* NotAFileText(FileKind kind);
// The same for what stands under `path`, in the current language; "" when it
// may be opened (a file, a link to one, or nothing: its opening tells why).
std::string WhyNotAFile(const std::string& path);
// True after a message box that names `path` and says why, when it is no file
// to read.
bool RefuseNotAFile(const std::string& path);
