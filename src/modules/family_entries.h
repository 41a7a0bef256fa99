// The entries and facts of the built device-family modules, for the registry's
// table. Each module adds its two lines here, e.g.
//   int32_t P27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
//   extern const FamilyFacts P27_Facts;
#pragma once

#include <cstdint>

#include "catalogue/registry.h"

// Memories
int32_t P27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// A namespace-scope const has internal linkage in C++ unless an earlier declaration says extern.
// The module that defines P27_Facts therefore has to include this header, or repeat extern on its
// definition. Without that the object stays private to its own file, which still compiles, and the
// registry's reference to it fails at link time.
extern const FamilyFacts P27_Facts;
// The entries declared here share one type, int32_t (int32_t, uint8_t*, int32_t*, const char**),
// so a single function-pointer type can hold them. The price is that the compiler cannot tell one
// from another: a table row that joins P57C71_Entry to P24_Facts builds without a warning and
// drives the chip under the wrong facts.
int32_t P57C71_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// This line reserves no storage. It must stay without an initializer, because extern with an
// initializer is a definition, and each source file that includes the header would then define the
// object again and the link would stop on duplicates.
extern const FamilyFacts P57C71_Facts;
// The buffer is writable and arrives without a length, so the signature gives no protection
// against running past its end; the size has to be agreed between caller and module by other
// means. The directives parameter points at pointers to const text: an entry may step through or
// replace the pointers, but may not write the characters through them.
int32_t P24_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P24_Facts;
// The arg parameter points to non-const int32_t, so the type lets an entry write results back
// through it. A caller should hand over a variable it is prepared to find changed, not a shared
// constant or a value it still needs afterwards.
int32_t YMC54XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts YMC54XX_Facts;
int32_t AT24RF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// The address of a facts object can be taken at any time, even while other static objects are
// being set up. Reading its fields that early is sound only when the object is
// constant-initialized, since C++ fixes no order for dynamic initialization between source files.
// A constexpr definition settles this.
extern const FamilyFacts AT24RF_Facts;
int32_t AMD29f040_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AMD29f040_Facts;
// Parameter types are part of a function's identity in C++. If a module defines P29F_Entry with,
// say, a const uint8_t* buffer, that is a second overload and not an error; the version declared
// here stays undefined and the table's reference to it fails at link time. Change the shared
// signature here, in the table's pointer type and in the modules together.
int32_t P29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P29F_Facts;
// Sector-map flash on the adapter buses
int32_t P29F640_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P29F640_Facts;
// P29F322X, P29F640 and P29F are three unrelated symbols to the compiler, whatever prefix they
// share. A change in one module reaches another only through code that both call, so a correction
// needed in several of them has to be made in each or moved into a shared helper.
int32_t P29F322X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P29F322X_Facts;
// Page-mode and block-erase flash on adapters
int32_t MX29X161X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MX29X161X_Facts;
int32_t MX29F1615_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MX29F1615_Facts;
// These names live in the global namespace. A definition placed inside a named or unnamed
// namespace is another function, and the declaration here stays without a body, so the module has
// to close its helper namespace before it defines its entry and its facts.
int32_t F640_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts F640_Facts;
int32_t HN29AND_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts HN29AND_Facts;
int32_t MX29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MX29F_Facts;
// The operation code is a plain int32_t and so is the result, so the compiler does not check that
// a caller passes a known operation or looks at what comes back. A new operation number has to be
// kept in step by hand between the callers and the modules that answer to it.
int32_t V29C51004_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts V29C51004_Facts;
int32_t AT49F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT49F_Facts;
int32_t SST29XF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST29XF_Facts;
int32_t ACTRANS25_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ACTRANS25_Facts;
int32_t AT25SPI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT25SPI_Facts;
int32_t AT26DF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT26DF_Facts;
int32_t SST25B_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST25B_Facts;
// One shorter name can be the beginning of another, as MX29F is of MX29F1615 and P93 is of P93X16.
// Rename by whole identifier, because a plain text replacement of the shorter name would alter the
// longer ones too.
int32_t SST25VF010A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST25VF010A_Facts;

// Memories on address-register configurations: 16-bit and EE EPROMs, adapter
// EEPROMs, adapter page flash
int32_t W27C4096_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W27C4096_Facts;
int32_t I27CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts I27CX_Facts;
int32_t W27C512X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W27C512X_Facts;
int32_t X28HC256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts X28HC256_Facts;
int32_t HN58C1001_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts HN58C1001_Facts;
// A declaration here makes a module nameable and nothing more. Until a table row refers to
// W29C_V3_Entry and W29C_V3_Facts, the build succeeds while that row's devices cannot be reached
// through the table, so a forgotten row gives no error.
int32_t W29C_V3_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W29C_V3_Facts;

// PIC-type microcontrollers
int32_t PIC12F6XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC12F6XX_Facts;
int32_t PIC12F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC12F_Facts;
int32_t PIC16F630_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16F630_Facts;
int32_t P16F628A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16F628A_Facts;
int32_t PIC16F_NEW_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16F_NEW_Facts;
// PIC16F_Entry, PIC16F_NEW_Entry and PIC16F_NEW2_Entry are all declared with the same type.
// Dropping the 2 or the whole suffix by mistake still names a real function, so neither the
// compiler nor the linker notices; compare the full name when editing a row.
int32_t PIC16F_NEW2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16F_NEW2_Facts;
// 14-bit flash PICs with the supply first: 16F87x(A), 16F84A, 16F62x, 16F7x
int32_t PIC1687XA_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC1687XA_Facts;
int32_t PIC16FEE_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16FEE_Facts;
int32_t PIC16F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16F_Facts;
int32_t P16F7X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16F7X_Facts;
// Baseline (12-bit) flash PICs
int32_t PIC16F5XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16F5XX_Facts;
int32_t P12F508_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P12F508_Facts;
int32_t P10F200_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P10F200_Facts;
// The type carries no noexcept, so a caller may not assume that an entry cannot throw. Code that
// must run after the call whatever happens belongs in a destructor or a handler, not merely on the
// next line.
int32_t PIC16F5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC16F5X_Facts;
// 14-bit EPROM and OTP PICs, 12-bit OTP PICs
int32_t P16C61_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16C61_Facts;
int32_t P16CXXX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16CXXX_Facts;
int32_t P16C505_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16C505_Facts;
int32_t P12C508_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P12C508_Facts;
// PIC16C5x and PIC17C4x EPROM PICs in parallel mode
int32_t P16C54_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16C54_Facts;
int32_t P16C57_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P16C57_Facts;
// Entry and facts are two independent symbols, and the linker checks each on its own. With
// P17C4X_Entry written and P17C4X_Facts forgotten, the link error names only the facts, and it
// appears only once something refers to them.
int32_t P17C4X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P17C4X_Facts;
// EM78-series one-time-programmable microcontrollers
int32_t EMC78P458_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts EMC78P458_Facts;
int32_t EMC78P447_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts EMC78P447_Facts;
int32_t EMC78P156E_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts EMC78P156E_Facts;
int32_t EMC78P153_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts EMC78P153_Facts;
int32_t EMC78P451_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts EMC78P451_Facts;
// MDT10P, MDT2000 and CR80P one-time-programmable microcontrollers
int32_t MDT10P8PIN_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MDT10P8PIN_Facts;
int32_t MDT10P7X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MDT10P7X_Facts;
int32_t MDT2000_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MDT2000_Facts;
// To take a module out, remove its table row first, then its two lines here and its source.
// Removing the source alone leaves the row with undefined symbols at link time; removing these
// lines alone stops the table from compiling, because it names identifiers that are no longer
// declared.
int32_t MDT2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MDT2051_Facts;
int32_t CR80PX00_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts CR80PX00_Facts;
// Holtek one-time-programmable microcontrollers from ".OTP" images
int32_t HTOTP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts HTOTP_Facts;
// PIC18
int32_t P18F4XXX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P18F4XXX_Facts;
int32_t P18FXX2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P18FXX2_Facts;
int32_t P18CXXX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P18CXXX_Facts;
// dsPIC30F
int32_t PIC30F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// The object is const, and writing to it through a cast is undefined behaviour; the compiler may
// have placed it in read-only memory or folded its values into the code. Anything a module works
// out at run time needs a variable of its own.
extern const FamilyFacts PIC30F_Facts;
// DataFlash
int32_t AT45DB_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT45DB_Facts;
int32_t AT45DB_P512_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT45DB_P512_Facts;
int32_t AT45DBXXXB_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT45DBXXXB_Facts;
// Page-write EEPROMs, NVRAMs and the static-RAM test
int32_t AT28CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT28CX_Facts;
int32_t AT28C256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT28C256_Facts;
int32_t HN58C256A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts HN58C256A_Facts;
// Page-write flash
int32_t AT29CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT29CX_Facts;
// Because a table row is an ordinary reference to AT29C256_Entry, the linker pulls the module in
// even from a static library. A module that only registered itself from a static constructor could
// be left out there without any message, so keep the explicit reference.
int32_t AT29C256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT29C256_Facts;
int32_t SST29EE_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST29EE_Facts;
// Command-register flash
int32_t PI28F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PI28F_Facts;
int32_t PI28F001_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PI28F001_Facts;
int32_t SST28VF040_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST28VF040_Facts;
// Firmware-hub flash
int32_t I82802_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts I82802_Facts;
int32_t SST49LF008_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST49LF008_Facts;
// The order of these lines and the heading above them have no effect on the program. A pair may be
// moved to another group without changing which module serves a device.
int32_t DSRAM_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts DSRAM_Facts;
// AVR
int32_t ATMEGA_ALL_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGA_ALL_Facts;
int32_t ATMEGA_ALL_ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// ATMEGA_ALL_ISP_Facts and ATMEGA_ALL_Facts are separate objects. A value corrected in one is not
// corrected in the other, so a fact that holds for a chip in both modules has to be updated twice.
extern const FamilyFacts ATMEGA_ALL_ISP_Facts;
// AVR serial programming: single speed (AT90S), fixed calibration rows, the
// ATtiny26 on the byte engine
int32_t AT90ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT90ISP_Facts;
int32_t ATMEGAISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGAISP_Facts;
int32_t ATMEGA163ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGA163ISP_Facts;
int32_t ATTINY2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// Repeating an identical declaration is legal, so a pair pasted in twice goes unnoticed. Giving
// the same object another type, or the same function another return type, is an error as soon as
// both declarations are seen in one file.
extern const FamilyFacts ATTINY2_Facts;
// MSP430 over JTAG
int32_t MSP430JTAG_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MSP430JTAG_Facts;
// AVR high-voltage parallel: the older modules (ATmega8..128, 161, 162, 163)
int32_t ATMEGAX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGAX_Facts;
int32_t ATMEGA163_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGA163_Facts;
int32_t ATMEGA162_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGA162_Facts;
int32_t ATMEGA161_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGA161_Facts;
// AVR: the DIP20 chips by high-voltage parallel programming
int32_t ATTINY26HI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATTINY26HI_Facts;
int32_t ATTINY2313_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATTINY2313_Facts;
// AVR: the classic AT90S and ATtiny28 by high-voltage parallel programming
int32_t AT90S8515_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// AT90S8515_Facts and AT90S8515S_Facts differ by one letter and belong to different groups: this
// one to the classic high-voltage parallel modules, the other to those on named socket pins. Both
// have the same type, so exchanging them builds cleanly.
extern const FamilyFacts AT90S8515_Facts;
int32_t AT90S8535_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT90S8535_Facts;
int32_t AT90S2333_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT90S2333_Facts;
int32_t ATTINY28_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATTINY28_Facts;
// AVR: the classic AT90S by high-voltage parallel programming on named socket pins
int32_t AT90S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// A module working through the AvrPin functions describes its wiring in an AvrPinBus, whose signal
// pins all default to 0 and whose data path defaults to kConfigurationPort. Each pin therefore has
// to be filled in, and a module with no configuration loaded must choose kPort0 itself, or the
// data commands and port modes will be those meant for a loaded configuration.
extern const FamilyFacts AT90S_Facts;
// When a module uses the AvrPin passes, the lock bits go last. Programming flash, EEPROM and fuses
// each ends with a read-back, and once LB1 and LB2 are both programmed the flash and EEPROM can no
// longer be read, so an earlier lock would defeat those checks. Only a chip erase brings the lock
// bits back.
int32_t AT90S8515S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// In an AvrPinImage the EEPROM data follows the flash directly. With flashSize 8192, EEPROM byte 5
// sits at buffer[8197], while AvrPinProgramEeprom reports a failure there as address 5. A flash
// pass in blocks of 64 bytes over those 8192 takes 128 replies, and 64 is the largest block
// allowed.
extern const FamilyFacts AT90S8515S_Facts;
// AVR: the 8-pin chips by high-voltage serial programming
int32_t AT90S2323HI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT90S2323HI_Facts;
int32_t ATTINY1_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATTINY1_Facts;
int32_t ATTINY25_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATTINY25_Facts;
// Samsung S3 flash microcontrollers by their serial tool-programming interface
int32_t SAMSUNG3X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SAMSUNG3X_Facts;
// STC 8051s through the boot loader in their ROM
int32_t STC12C5AISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC12C5AISP_Facts;
int32_t STC15F100ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC15F100ISP_Facts;
int32_t STC89C52ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC89C52ISP_Facts;
int32_t STC12C54XXISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC12C54XXISP_Facts;
int32_t STC12C2052ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC12C2052ISP_Facts;
// The names with 52XX, 54XX and 56XX are one digit apart and equal in type. A row copied from its
// neighbour needs both its entry and its facts changed: changing one of the two leaves a mixed
// pair that still compiles and links.
int32_t STC12C56XXISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC12C56XXISP_Facts;
int32_t STC12C52XXISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC12C52XXISP_Facts;
int32_t STC10ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC10ISP_Facts;
int32_t STC11F32ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC11F32ISP_Facts;
int32_t STC11F02ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC11F02ISP_Facts;
// SH88F 8051s through their serial boot loader's text records
int32_t SH88FISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SH88FISP_Facts;
// STM32 and STM8 through the boot loaders in their ROM, and STM8 on SWIM
int32_t STM32ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STM32ISP_Facts;
int32_t T103SECU_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts T103SECU_Facts;
int32_t STM8ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// The functions have C++ linkage, so the symbol in the object file is a decorated name and not the
// plain STM8ISP_Entry. A module written in C, or a lookup by plain name in a shared library, would
// not match unless the declaration and the definition both became extern "C".
extern const FamilyFacts STM8ISP_Facts;
int32_t STM8SWIM_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STM8SWIM_Facts;
// Serial EEPROMs clocked pin by pin (Microwire, bit-driven I2C)
int32_t P93_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93_Facts;
int32_t P93X16_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93X16_Facts;
int32_t P93C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93C853_Facts;
// P93C853X16_Entry and P93C853_Entry are chosen by the table row, not by an argument: nothing in
// the shared signature states a variant or a word width. A caller that picks the wrong row has no
// parameter with which to correct it later.
int32_t P93C853X16_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93C853X16_Facts;
int32_t ST93S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ST93S_Facts;
int32_t P24C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P24C853_Facts;
int32_t X24C00_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts X24C00_Facts;
// Electrically erased EPROMs and byte-write EEPROMs
int32_t PW27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PW27_Facts;
int32_t SST27SF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST27SF_Facts;
int32_t P2816_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P2816_Facts;
int32_t PTC28C_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PTC28C_Facts;
// 3-wire serial EEPROMs and the X5045
int32_t X5045_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts X5045_Facts;
int32_t AK64SCI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AK64SCI_Facts;
int32_t BR90_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// The facts can be looked at without calling the entry, since they are a plain object and not the
// result of a function. Keep them free of values that depend on a connected programmer, because
// they exist whether or not one is present.
extern const FamilyFacts BR90_Facts;
int32_t M6M80021_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts M6M80021_Facts;
// 8051 microcontrollers, parallel mode
int32_t AT89X8252_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89X8252_Facts;
int32_t AT89S5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89S5X_Facts;
int32_t P89C5WD_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P89C5WD_Facts;
int32_t P89C51_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P89C51_Facts;
int32_t AT89S8253_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89S8253_Facts;
// 8051 microcontrollers, page-programmed 89C51RA2..RD2 parts
int32_t T89C51RD2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts T89C51RD2_Facts;
int32_t AT89C51RD2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89C51RD2_Facts;
int32_t T89C51RC2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts T89C51RC2_Facts;
// 8051 microcontrollers, Philips flash programmed byte by byte
int32_t PHI89RX2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PHI89RX2_Facts;
int32_t P89C51RX2XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P89C51RX2XX_Facts;
int32_t PHI89C51_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PHI89C51_Facts;
// Two source files that both define PHI89NEW_Entry with this signature clash at link time. When a
// module is copied as the start of a new one, rename the entry, the facts and its other externally
// visible functions, or make those helpers static.
int32_t PHI89NEW_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PHI89NEW_Facts;
// 8051 microcontrollers, Atmel serial programming
int32_t AT89S52ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89S52ISP_Facts;
int32_t AT89S8252ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89S8252ISP_Facts;
int32_t AT89S8253ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89S8253ISP_Facts;
// 8051 microcontrollers, Winbond flash parts in parallel mode
int32_t W78E516_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W78E516_Facts;
int32_t W78E54D_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W78E54D_Facts;
// 8051 microcontrollers, SST two-block flash parts in external host mode
int32_t SST89C5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST89C5X_Facts;
int32_t P89V51RD2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P89V51RD2_Facts;
int32_t SST89E554_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST89E554_Facts;
int32_t W7851_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W7851_Facts;
// 8051 microcontrollers, STC parts in parallel mode
int32_t STC89_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC89_Facts;
int32_t STC516X2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC516X2_Facts;
// STC89_09_Entry is a function of its own beside STC89_Entry, so a row decides which code runs for
// a device. Moving a device between the two means changing both pointers in its row, and the facts
// then come from the new module as well.
int32_t STC89_09_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC89_09_Facts;
int32_t STC12CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STC12CX_Facts;
// 8051 microcontrollers, Silicon Labs C2
int32_t C8051C2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts C8051C2_Facts;
// 8051 microcontrollers, LPC900 flash and P87LP76x one-time parts
int32_t LPC901_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts LPC901_Facts;
int32_t P89LPC932_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P89LPC932_Facts;
int32_t PHI87LP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PHI87LP_Facts;
// 8051 EPROM and one-time parts, the Dallas DS87C520 and DS89C4x0
int32_t PHI8758_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PHI8758_Facts;
int32_t PHI87591_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PHI87591_Facts;
int32_t V87C58_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts V87C58_Facts;
int32_t DS87C520_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts DS87C520_Facts;
int32_t DS89C4X0_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts DS89C4X0_Facts;
// 8051 microcontrollers, Winbond nibble bus, byte commands and in-circuit
int32_t W78E366_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W78E366_Facts;
int32_t W79E2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E2051_Facts;
int32_t W79E225_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E225_Facts;
int32_t W79E82X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E82X_Facts;
// W79E82ISP_Entry and W79E82X_Entry are close in name yet independent. Static variables inside one
// module are not seen by the other, so state prepared by a call to one entry must not be expected
// in the other.
int32_t W79E82ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E82ISP_Facts;
// 20-pin flash and one-time 8051 parts at the socket's foot
int32_t P2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P2051_Facts;
int32_t SM894051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM894051_Facts;
int32_t P97C2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P97C2051_Facts;
// 8051 microcontrollers over two-wire in-circuit frames
int32_t STK6000_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts STK6000_Facts;
int32_t MEGAWIN_ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MEGAWIN_ICP_Facts;
// SyncMOS 8051 flash parts in parallel mode
int32_t SM8951_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM8951_Facts;
int32_t SM89516_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM89516_Facts;
int32_t SM59128_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM59128_Facts;
int32_t SM59064_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM59064_Facts;
int32_t SM59D04_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM59D04_Facts;
// SyncMOS 8051s in circuit, in parallel mode and by their own loader
int32_t SM39R12A2ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM39R12A2ICP_Facts;
int32_t SM39R2051ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM39R2051ICP_Facts;
int32_t SM59R09A5_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM59R09A5_Facts;
int32_t SM59RG1_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM59RG1_Facts;
// The signature has no context or handle parameter. Whatever an entry keeps between two calls has
// to live in static or shared storage, or in what the caller's pointers refer to, so overlapping
// calls must not be assumed to be independent.
int32_t SM59ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SM59ISP_Facts;
// 8051 flash parts driven by command bytes (IS89C52), JEDEC commands (MSU2958,
// MSU2964) or a control port (TP2804, TP2808)
int32_t IS89C52_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts IS89C52_Facts;
int32_t MSU2958_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MSU2958_Facts;
int32_t MSU2964_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MSU2964_Facts;
int32_t TP2804_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts TP2804_Facts;
int32_t TP2808_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts TP2808_Facts;
// Fuse-map PLDs
int32_t GAL3M_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts GAL3M_Facts;
int32_t ATF16V8CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATF16V8CX_Facts;
int32_t PALCE16V8_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PALCE16V8_Facts;
int32_t PALCE20V8_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PALCE20V8_Facts;
int32_t PALCE22V10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PALCE22V10_Facts;
// P22V10_Entry and PALCE22V10_Entry both exist, and one name is contained in the other. A text
// search for the shorter one also finds the longer, so check the beginning of the identifier
// before editing a match.
int32_t P22V10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P22V10_Facts;
// JTAG through the scan assist: 95xxx CPLDs from the JEDEC text, the C8051F port
int32_t XC95X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts XC95X_Facts;
int32_t C8051JTAG_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts C8051JTAG_Facts;
// M4A5 CPLDs over JTAG, the image beside the JEDEC text
int32_t LATTICEJTAG_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts LATTICEJTAG_Facts;
int32_t PEEL22CV10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PEEL22CV10_Facts;
int32_t PEEL20GC10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PEEL20GC10_Facts;
int32_t PEEL18CV8_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PEEL18CV8_Facts;
// Sonix flash microcontrollers by their serial mode, and the one-time parts on
// the parallel interface
int32_t SN8P2602_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SN8P2602_Facts;
int32_t SN8P1602_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// A new module adds its pair in the same form as this one: the entry with the unchanged signature
// and the facts as extern const without an initializer. Leaving out extern would make the line a
// definition private to each including file, and the table would no longer refer to the module's
// own object.
extern const FamilyFacts SN8P1602_Facts;
