// The 19 configuration bytes of the LPC900 flash parts, as both their modules
// (LPC901 in circuit, P89LPC932 through the register bridge) read them in one
// pass, and where each lands in Options: the user configuration byte with its
// grid bits, the boot vector and boot status in the word grid, then the eight
// sector security bytes; the identification closes the block.
#pragma once

#include <cstdint>
#include <span>
#include <string>

constexpr int kLpcConfigBytes = 19;
constexpr int kLpcUserConfig = 0;
constexpr int kLpcBootVector = 2;
constexpr int kLpcBootStatus = 3;
constexpr int kLpcFirstSecurity = 8;
constexpr int kLpcSecurityBytes = 8;
constexpr int kLpcFirstId = 16;

// Options words of the grid: [0] the user configuration byte, [64] the boot
// vector, [65] the boot status, [66 + k] security byte k.
constexpr int kLpcBootVectorWord = 64;
constexpr int kLpcBootStatusWord = 65;
constexpr int kLpcFirstSecurityWord = 66;

// The Options word a configuration byte comes from and goes to; -1 for the
// bytes the grid does not show (1, 4 to 7, the identification).
int LpcOptionsWord(int index);
// The byte of `index` the grid holds.
uint8_t LpcWantedByte(const int32_t* options, int index);
// Every shown byte of a read block into Options.
void LpcConfigToOptions(const uint8_t* bytes, int32_t* options);
// "%02x," for each of the 19 bytes, as the read is logged.
std::string LpcConfigLine(const uint8_t* bytes);
// "ID: %02x,%02x,%02x" of the three identification bytes.
std::string LpcIdLine(const uint8_t* bytes);

constexpr const char* kLpcConfigFailed = "Ошибка записи конфигурации!*配置写入错误!";
// Whether the read-back block holds every written byte as the grid wants it;
// else "Ошибка записи конфигурации!" at the first byte that differs (its
// index in ErrorAddress, the byte read in ErrorValue).
bool LpcConfigTaken(const uint8_t* bytes, std::span<const int> written, const int32_t* options);

// The directive-list pieces both modules show alike.
extern const char* const kLpcConfigSets[];  // the one grid set of the user configuration byte
