// Buffer files: raw binary (optionally one byte lane of several), Intel HEX and
// Motorola S-records read into CodeBuffer; binary and Intel HEX written from it;
// the choice of loader by a file's extension and of saver by the buffer kind.
//
// The readers stream their input and are strict: a record with a bad checksum, a
// non-hexadecimal character, a wrong length or an unknown type stops the read with
// a message naming its line; what was stored before stays. Nothing is ever stored
// outside CodeBuffer, whatever LoadOffset, AddressBase or the file's addresses are.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Two hexadecimal characters to a byte, for modules that hold hex text. Nothing is
// rejected: each character is upper-cased, from 'A' up it counts as its code
// less 55, anything else as its code less 48.
uint8_t HexPairToByte(char high, char low);

// Readers over an open stream. Each first applies the fill mode of FileFormat,
// then stores at LoadOffset + the file's addresses; they return LoadedEnd.
// ReadIntelHex subtracts AddressBase and returns 0 when a record lies past the
// buffer; so does ReadSRecord (which does not use AddressBase).
int32_t ReadIntelHex(std::istream& in);
int32_t ReadSRecord(std::istream& in);
// Raw bytes: input byte j (after `skip` dropped header bytes) is stored when
// (j AND mask) = lane, at consecutive offsets from LoadOffset. Returns LoadedEnd,
// the last offset stored.
int32_t ReadBinary(std::istream& in, int32_t mask, int32_t lane, int32_t skip = 0);

// Bytes 0..last as Intel HEX at device addresses from base: 32-byte records (a
// record ends at each 64 KiB boundary), an extended linear address record wherever
// the upper 16 address bits change from 0, the end record last; CR LF line ends.
// False, with nothing written, when the addresses pass 4 GiB.
bool WriteIntelHex(std::ostream& out, const uint8_t* data, int32_t last, uint32_t base = 0);

// The main window's loaders and savers, on DataFileName. Loaders report a file
// they cannot open; savers report a file they cannot write.
void LoadHexFile();
void LoadSRecordFile();
void LoadBinary(int32_t mask, int32_t lane);
// Elan binary: a two-byte header, then the image.
void LoadCdsFile();
// ".JED" by buffer kind: a fuse map, or the JEDEC text of a JTAG device.
void LoadJedecOrSvf();
// Both return whether the file was written.
bool SaveIntelHex();
bool SaveBinary();

// Upper-cased extension of the file name of path, with its dot ("" when none).
std::string UpperExtension(const std::string& path);
// path with its extension replaced by ext (appended when it has none).
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Extension of the file being loaded, then the format chosen in the dialog.
extern std::string FileFormatExt;

// Loads a buffer file by its extension: ".JED" by buffer kind, ".SVF" nothing,
// anything else after the file-format dialog (the start field preset to offset),
// and then the chosen chip's module may take its configuration words from the
// buffer. ".ZPJ" opens the project (once the project files are there). The file
// joins the recent files, except ".JED" and ".SVF". Returns 1.
int LoadFileByExt(const std::string& path, int32_t offset);

// Save: the name to preset ("_Noname" when there is none), its filter (1 binary,
// 2 Intel HEX, 3 JEDEC) from its extension compared exactly, and the save of the
// chosen name and filter by the buffer kind (DataFileName becomes the name saved;
// false when nothing was written, after a message, and DataFileName is kept).
std::string SavePresetName();
int SaveFilterIndex(const std::string& name);
bool SaveBufferFile(const std::string& name, int filter);

// Back to the state at program start (tests).
void ResetBufferFiles();
