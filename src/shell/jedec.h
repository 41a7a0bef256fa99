// Fuse maps of programmable logic (one CodeBuffer byte per fuse, '0' or '1'):
// the fuse view text and its editing, the fuse checksum, ".JED" files; and the
// JEDEC text of JTAG devices to and from the device's byte image.
//
// The views are text lines here; the windows only show them and forward the
// caret and the keys.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "ground/scratch_image.h"

using TextLines = std::vector<std::string>;

struct TFuseMap {
  int32_t caretColumn = 0;
  int32_t caretLine = 0;
  int32_t caretFuse = 0;
  // Geometry, set by the programmable-logic modules when a chip is selected.
  int32_t fuseCount = 0;
  int32_t fusesPerRow = 0;
  int32_t rowCount = 0;
  int32_t otherFuseCount = 0;  // a second QF count files for the chip may give; 0 none
  int32_t checksum = 0;  // last FuseChecksum
};
extern TFuseMap FuseMap;

// State of the JEDEC text conversion of JTAG devices.
struct TLargePldFileW {
  int32_t fuseLine = 0;    // index of the text line that starts "L0000"
  int32_t blankCount = 0;  // blanks in that line
  std::string text;
};
extern TLargePldFileW LargePldFile;

// The fuse view (buffer kind 1) and the JEDEC text view (buffer kind 2).
extern TextLines FuseViewLines;
extern TextLines JedecTextLines;

// The fuse rows: "L%04d " and the row's fuses, up to the fuse count; then the checksum.
void ShowFuseMap(TFuseMap& map, TextLines& view);
// Caret line, column and fuse from a caret index (each line break counts one).
void FuseAtCaret(TFuseMap& map, const TextLines& view, int32_t caretIndex);

// What a key did to the fuse view: the character at (line, column) now shows the
// key and is to be drawn in red.
struct FuseEdit {
  bool changed = false;
  int32_t line = 0;
  int32_t column = 0;
};
// The key is upper-cased in place; '0' or '1' on a fuse column sets that fuse.
FuseEdit EditFuseKey(TFuseMap& map, TextLines& view, char16_t& key);

// 16-bit sum of the fuses taken eight at a time (first fuse = bit 0), leaving out
// the groups from fuse count - 20 on; also kept in the map.
int32_t FuseChecksum(TFuseMap& map);

// ".JED" files of a fuse map. The reader sets the map's rows to the F field's
// state ('0' without one) and stores the fuses of each L field up to the
// checksum field; the chip's fuses past the file's own QF count stay erased
// ('1'). While a fuse-map chip is chosen (a fuse count), a QF that is none of
// its counts and a C that is neither the JEDEC fuse checksum nor this
// program's own sum refuse the file. A file cut short is refused with its
// line: one that ends inside a field (before the field's '*'), or one that
// began with STX and has no ETX. The buffer changes only when the whole file
// is good and holds a fuse; an L field whose fuse number is out of range
// refuses the file with its line. The writer gives the chip's fuse count in QF
// before the fuses; its C field is the JEDEC checksum.
LoadResult ReadJedec(TFuseMap& map, std::istream& in);
// The same from a file; one that cannot be opened is reported.
LoadResult ReadJedecFile(TFuseMap& map, const std::string& path);
// Written whole or not at all, with CR LF line ends. False, after a message,
// when the file cannot be written.
bool WriteJedecFile(TFuseMap& map, const std::string& path);

// JEDEC text to the byte image of a JTAG device with w lanes: the fuses of each
// row spread over the lanes, each lane's bits packed eight rows to a byte, lane
// after lane. Returns the number of fuse rows, 0 on a format error (output untouched).
int32_t ParseCpldJedec(TLargePldFileW& file, const TextLines& view, std::span<uint8_t> output,
                       int32_t w);
// The image of `rows` rows and w lanes as JEDEC text. Returns 0.
int32_t FormatCpldJedec(TLargePldFileW& file, TextLines& view, std::span<const uint8_t> image,
                        int32_t rows, int32_t w);

// Text files of the JEDEC text view: lines without their line ends; written with
// CR LF, whole or not at all. False when the file cannot be read or written,
// or is no regular file (nor a link to one)
// (`error`: the system's error number, as WriteWholeFile gives it); the lines
// change only when the whole file was read.
TextLines ReadTextLines(std::istream& in);
bool LoadTextLines(const std::string& path, TextLines& lines);
bool SaveTextLines(const std::string& path, const TextLines& lines, int* error = nullptr);

// Back to the state at program start (tests).
void ResetJedec();
