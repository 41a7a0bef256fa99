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
// or socket (or a link to one) with ENOTSUP, and nothing is written.
// A new file gets the permissions fopen would give it, a replaced one keeps its
// own; a symbolic link keeps pointing at the file it names.
bool WriteWholeFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                    int* error = nullptr);
// The same for bytes already in memory.
bool WriteWholeFile(const std::string& path, std::string_view bytes, int* error = nullptr);
