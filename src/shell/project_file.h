// Project files (".zpj"): the chosen device line, the option words, the word
// grid, the stamping settings and the buffer image, kept together so that a
// series of chips can be programmed again later. Also the start-up project
// that keeps the program's state between runs, and the project commands of the
// main window.
//
// Layout: text lines ended by LF (header, data file, list variant, device line,
// device name, option count and words, word-grid count and values, six settings
// texts of the settings dialog), its six check-box bytes, zero bytes up to offset 4096, then the buffer
// image (or, for a JTAG device, its JEDEC text as lines).
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>

#include "shell/project_text.h"

// Version text of the last project read: the three characters after "Ver" in
// its header, "500" when the header has none.
extern std::string ProjectVersion;

// A text line: the text up to its first line break, then LF. Nothing is cut
// otherwise. False when the write fails.
bool WriteProjectLine(std::ostream& out, const std::string& text);
// The next line without its line end (a CR before the LF goes too). A line that
// is not valid UTF-8 comes from an old file in an 8-bit code page: it is decoded
// by the current language's code page. At the end of the file: false and "0".
bool ReadProjectLine(std::string& out, std::FILE* file);

// Writes the project. The file is replaced only by a complete new one; on
// failure the operator is told which file and why, and nothing else changes. On success: caption,
// recent files (not for the start-up project), no data file, no changes. A chip
// its module refused is not saved: its image has no shape to load back.
bool SaveProject(const std::string& path);

// The start-up project as a close keeps it. During a chip selection, which the
// process may not survive (a lost link, a missing configuration file), and
// while the chip chosen is one its module refused, the project as it stood
// before that selection, with the chip chosen before: the next start must not
// select the chip that ended this one, nor a chip without its image. A start-up
// project held at start (below) stays as it is while nothing the close would
// write has changed; true then, with nothing written.
bool SaveStartupProject();
// The start-up project is not loaded at this start: from now on a close writes
// it only when what it would write has changed.
void HoldStartupProject();
// A start-up project held (above, or because the programmer refused its chip)
// has not been written over since.
bool StartupProjectHeld();
// A chip selection starts / has run to its end.
void NoteSelectionStarts();
void NoteSelectionEnded();
// A chip selection has run to its end since start (the one chosen now, if any).
bool ChipApplied();
// What a close keeps of the chip selections (the chip last applied, the
// project before a selection under way), as it stands when taken: put back
// when a chip choice is undone.
class SelectionNotes {
 public:
  SelectionNotes();
  ~SelectionNotes();
  SelectionNotes(const SelectionNotes&) = delete;
  SelectionNotes& operator=(const SelectionNotes&) = delete;
  void PutBack() const;

 private:
  struct Notes;
  std::unique_ptr<Notes> notes_;
};

// Reads a project and selects its chip. A project whose chip the connected
// programmer's device list does not hold, or whose module refuses it, is
// refused, and so is one that is no regular file or cannot be read, and a
// damaged one: a text part that is not whole before the image, or an image
// shorter than the code and data areas of the chip it names. Then the chosen
// chip, the options, the device name and line, the buffer and the settings stay
// as they were, and the message names the file. True when loaded.
bool LoadProject(const std::string& path);
// The start-up project at the start. One whose chip the programmer refuses is
// held: the log names it, the program starts without it, and the file stays for
// a programmer that serves the chip (SaveStartupProject). Any other that does
// not load (damaged, unreadable, no regular file) is set aside under another
// name, not deleted, with a log line saying why, and the program starts without
// it. True when loaded.
bool LoadStartupProject();
// Moves a start-up file that does not load out of the way, not deleted: beside
// it, ".damaged" before its extension (a link is moved, not what it leads to).
// The name it has now: the path itself when it could not be moved.
std::string SetAside(const std::string& path);

// The main window's project commands, without their dialogs.
// Name the save dialog proposes.
std::string SavePrjPresetName();
// Saves under the chosen name with the extension ".zpj"; it becomes the open project.
bool SavePrjExecute(const std::string& chosen);
bool OpenPrjExecute(const std::string& chosen);
// No open project: no data file, no changes, Run disabled until a chip is chosen.
void ClosePrjExecute();

// Back to the start-up values (tests).
void ResetProjectFiles();
