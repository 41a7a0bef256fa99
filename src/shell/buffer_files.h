// Buffer files: raw binary (optionally one byte lane of several), Intel HEX and
// Motorola S-records read into CodeBuffer; binary and Intel HEX written from it;
// the choice of loader by a file's extension and of saver by the buffer kind.
//
// A load reads the whole file into a scratch image first and changes the buffer
// only when all of it is good: a record with a bad checksum, a non-hexadecimal
// character, a wrong length, an unknown type, text outside a record or data past
// the buffer refuses the file with a message naming its line. Nothing is ever
// stored outside CodeBuffer, whatever LoadOffset, AddressBase or the file's
// addresses are. A save replaces its file whole or leaves it as it was.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "ground/scratch_image.h"

// Two hexadecimal characters to a byte, for modules that hold hex text. Nothing is
// rejected: each character is upper-cased, from 'A' up it counts as its code
// less 55, anything else as its code less 48.
uint8_t HexPairToByte(char high, char low);

// Readers over an open stream; LoadedEnd = the highest offset stored when one
// returns kLoaded (LoadResult: ground/scratch_image.h). The fill mode of FileFormat and the file's bytes,
// at LoadOffset + the file's addresses, go into the buffer together.
// ReadIntelHex subtracts AddressBase (bytes below it are dropped) and packs a
// data area the chip's toolchains spread out (ground/hex_data_layout.h);
// ReadSRecord does neither. Both warn in the log when the end record is missing.
LoadResult ReadIntelHex(std::istream& in);
LoadResult ReadSRecord(std::istream& in);
// Raw bytes: input byte j (after `skip` dropped header bytes) is stored when
// (j AND mask) = lane, at consecutive offsets from LoadOffset.
LoadResult ReadBinary(std::istream& in, int32_t mask, int32_t lane, int32_t skip = 0);

// Bytes 0..last as Intel HEX at device addresses from base: 32-byte records (a
// record ends at each 64 KiB boundary), an extended linear address record wherever
// the upper 16 address bits change from 0, the end record last; CR LF line ends.
// False, with nothing written, when the addresses pass 4 GiB.
bool WriteIntelHex(std::ostream& out, const uint8_t* data, int32_t last, uint32_t base = 0);
// Runs of bytes at their device addresses, written in order the same way.
struct HexSegment {
  uint32_t address;
  const uint8_t* data;
  int64_t count;
};
bool WriteIntelHex(std::ostream& out, std::span<const HexSegment> segments);

// The main window's loaders and savers, on DataFileName. Each returns whether
// it loaded or wrote the file; every failure is reported.
bool LoadHexFile();
bool LoadSRecordFile();
bool LoadBinary(int32_t mask, int32_t lane);
// LoadBinary that leaves a file without a byte to store (kEmpty) to the caller.
LoadResult LoadBinaryFile(int32_t mask, int32_t lane);
// Elan binary: a two-byte header, then the image.
bool LoadCdsFile();
// ".JED" by buffer kind: a fuse map, or the JEDEC text of a JTAG device.
bool LoadJedecOrSvf();
bool SaveIntelHex();
bool SaveBinary();

// Of the last file a loader above took, the bytes that lie outside everything
// the chosen chip takes from a file: its code area (to CodeEnd), its data
// area, the bytes its module keeps as they lie (HexConfig.keptAt) and, with
// configTaken, the configuration and ID places of HexConfig. A HEX file's data
// area is judged where the load put it (ground/hex_data_layout.h), and its
// bytes below AddressBase, which no load stores, count too. First and last are
// the file's own addresses (a binary's: the position in the file).
StoredBytes LoadedOutsideTheChip(bool configTaken);

// Extension of the file being loaded, then the format chosen in the dialog.
extern std::string FileFormatExt;

// Loads a buffer file by its extension: ".JED" by buffer kind, ".SVF" nothing,
// anything else after the file-format dialog (the start field preset to offset).
// A loaded file becomes the data file and the caption, joins the recent files
// (not ".JED"), marks the buffer changed, and the chosen chip's module may take
// its configuration words from it. A load that fails or is cancelled changes
// none of these. ".ZPJ" opens the project. Returns 1.
int LoadFileByExt(const std::string& path, int32_t offset);

// Save: the name to preset ("_Noname" when there is none), its filter (1 binary,
// 2 Intel HEX, 3 JEDEC) from its extension in any case, and the save of the
// chosen name and filter by the buffer kind. A fuse map or JEDEC text is always
// JEDEC; a byte buffer is saved in the format the name's extension names, else in
// the filter's. The name is kept as typed; the format's extension is added when
// it has none, and takes the place of another format's. DataFileName becomes the
// name saved; false when nothing was written, after a message, and DataFileName is
// kept.
std::string SavePresetName();
int SaveFilterIndex(const std::string& name);
bool SaveBufferFile(const std::string& name, int filter);

// Back to the state at program start (tests).
void ResetBufferFiles();
