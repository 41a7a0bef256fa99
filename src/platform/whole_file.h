// Files written whole or not at all. The new content goes to a temporary file in
// the target's own folder, is flushed to the disk, and only then takes the
// target's name: a save that fails part-way (a full disk, a file-size limit, a
// folder that cannot be written) leaves the old file as it was and nothing
// else behind. Every save of the program goes through here.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// Writes `path` with what `write` puts into the stream. False when `write`
// returns false, a write fails or the file cannot be put in place; `error`
// (when given) then holds the system's error number, 0 when `write` refused.
// Only a regular file is replaced: a folder fails with EISDIR, a device, pipe
// or socket (or a link to one) with ENOTSUP, a link that leads nowhere with
// ENOENT, a link loop with ELOOP, and nothing is written: the link stays.
// A new file gets the permissions fopen would give it, a replaced one keeps its
// own; a symbolic link keeps pointing at the file it names.
bool WriteWholeFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                    int* error = nullptr);
// The same for bytes already in memory.
bool WriteWholeFile(const std::string& path, std::string_view bytes, int* error = nullptr);

// What stands under a name, found without opening it: opening a pipe for
// reading waits for a writer, and a device may never end. Every reader asks
// before it opens a file.
enum class FileKind {
  kFile,          // a regular file, or a link that leads to one
  kNone,          // nothing there, or the system will not say (opening it tells why)
  kFolder,        // or a link to one
  kPipe,          // a FIFO, or a link to one
  kDevice,        // a character or block device, or a link to one
  kSocket,        // or a link to one
  kDanglingLink,  // a link to nothing, or into a folder that is not there
  kLinkLoop,      // a link that leads back round to itself
};
FileKind KindOfFile(const std::string& path);
