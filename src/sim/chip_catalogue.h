// Chip models by name, for putting a chip in the simulated socket from the
// command line (QUOLVENDER_PROGRAMMER=sim:MODEL:FIRMWARE:CHIP).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_chip.h"
#include "sim/sim_programmer.h"

class AvrSerial;
class Dspic30;
class Pic18;
class PicBaseline;
class PicMidrange;
class Sn8p2Flash;
class Pic17c4x;
class W79eChip;

// A fresh model of the named chip ("27C256", "29F040", "28F010", "28F001BX-T",
// "28SF040", "29C010A", "29EE010", "82802AB", "SST49LF004A", "28C256",
// "62256", "DS1220", "24C02", "X24C00", "93C46", "W25Q16", "AT45DB041D",
// "GAL16V8", "PALCE16V8", "EM78P458", "PALCE20V8", "PALCE22V10", "7400", "PIC16F684", "PIC12F508", "PIC10F206-SOT23" (in the
// 6-pin adapter), "MX29F1610", "28F160C3B", "28F008B3T",
// "28F320J3", "HN29V25611" (as the 48-pin TSOP adapter presents it), "ATMEGA8", "AT89S8252" and "W78E58B" or "W78E516B+4K" or "SST89E564RD" as a
// DIP40, "P89LPC901", "P89LPC932", "P87LP762", ...), compared without regard to case;
// nullptr when none is known. An AVR's or a PIC18's name followed by
// kOnIspCable ("ATMEGA8-ISP", "PIC18F4520-ISP", "PIC10F206-ISP") gives it on a target board at the
// end of the in-circuit cable; so does the plain name of an AVR that has no DIP
// package (ATmega64, ATmega128) and of a mid-range PIC likewise (PIC16F946);
// so does "-ISP" after an LPC900 or 87LP76x part's name ("P89LPC901-ISP"),
// and after the two-wire parts' ("STK6000-ISP", "MPC82G516A-ISP"; their plain
// names give them in DIP40). The 20-pin MSP430s ("MSP430F1121A") go in the
// socket from row 11, "-ISP" puts them on a self-powered board at the end of
// the cable, where the 64-pin ones ("MSP430F149") always are.
std::shared_ptr<SimChip> MakeSimChipByName(const std::string& name);
constexpr const char* kOnIspCable = "-ISP";
// An AVR's name followed by this ("ATMEGA168-HV") gives it in the socket for
// high-voltage parallel programming (DIP28 and DIP40 parts only).
constexpr const char* kHighVoltageParallel = "-HV";
// An 8-pin AVR's name followed by this ("ATTINY13-HVSP") gives it in the socket
// for high-voltage serial programming.
constexpr const char* kHighVoltageSerial = "-HVSP";

// An 89C51RA2..RD2-type part that speaks the page method, as a DIP40: its name
// followed by this ("P89C51RD2-PAGE").
constexpr const char* kPageMethod = "-PAGE";
// The 89C51 flash parts programmed byte by byte go by their plain names
// ("P89C58U", "P89C51RD+", "P89C51RD2", "P89C58BP", "P89C58X2"); an RA2..RD2
// revision that takes the address-selected table by its name followed by
// kP89AddressedTable ("P89C51RB2-ADDR", sim/chips/p89_byte.h).
// The 87C5x EPROM and one-time parts go by their plain names as DIP40s
// ("87C54", "87C51RD+", "97C54", "87C591", "DS87C520", sim/chips/eprom_87c5x.h),
// and so do the DS89C4x0 flash parts ("DS89C450", sim/chips/ds89c4x0.h). The
// 87C5x parts followed by kOnMcs51Adapter ("87C591-P44") come in their PLCC44
// package on the 44-pin adapter (sim/adapter_mcs51.h), where the lines marked
// "*P44" place them.
constexpr const char* kOnMcs51Adapter = "-P44";
// The SyncMOS flash 8051s likewise as DIP40s: "SM8951A".."SM89516A"
// (sim/chips/sm89.h), "SM59128", "SM59064" (sim/chips/sm59128.h),
// "SM89D02G2", "SM89D04G2" (sim/chips/sm89d0x.h).
// The command-driven 40-pin flash parts go by their plain names as DIP40s:
// "IS89C52A" (sim/chips/is89c5x.h), "MSU2958", "MSU2964" (sim/chips/msu29.h),
// "PT2808" (sim/chips/pt280x.h).
// The Samsung S3 flash parts (sim/chips/samsung_s3.h): DIP parts by their plain
// names in their standard place ("S3F9454", "S3F9454-16PIN", "S3F94C4"), the
// 42/44-pin ones on their adapter, and any of them followed by kOnIspCable on a
// target board at the end of the "Samsung3isp" cable.

// The Sonix parts go by their names: "SN8P2602", "SN8P2711", ... in the socket
// (sim/chips/sn8p2.h; the 48-pin SN8P2608 and SN8P2708 only through
// Sn8p2SocketPins), any SN8P2 part followed by kOnIspCable on the cable of
// "sn8p2000isp"; "SN8P1602", "SN8P1604", ... (sim/chips/sn8p1.h) of the byte
// kind, and followed by this ("SN8P1602-HLS") of the half-select kind.
constexpr const char* kSn8p1HalfSelect = "-HLS";

// An SN8P2 part on a target board at the end of the cable of "sn8p2000isp":
// CLK, SDI, SDO and RST on the cable's lines, VDD from the cable, VSS the
// board's ground.
std::shared_ptr<SimChip> Sn8p2OnIspCable(std::shared_ptr<Sn8p2Flash> chip);

// The STC12C5A boot-loader parts ("STC12C5A60S2", "STC12LE5A32AD",
// sim/chips/stc_loader.h) as DIP40s, and with kOnIspCable on the cable of "stc_isp".

// An AVR on a target board at the end of the cable of the serial programming
// configuration ("at89s52isp"): RESET, MOSI, MISO and SCK on the cable's lines,
// VCC from the cable, ground the board's.
std::shared_ptr<SimChip> AvrOnIspCable(std::shared_ptr<AvrSerial> chip);

// A PIC18 on a target board at the end of the cable of "pic18isp": MCLR/VPP,
// PGC and PGD on the cable's lines, VDD from the cable's VCC pin, VSS the
// board's ground.
std::shared_ptr<SimChip> Pic18OnIspCable(std::shared_ptr<Pic18> chip);

// A baseline PIC on a target board at the end of the cable of "pic16isp":
// MCLR/VPP, ICSPCLK and ICSPDAT on the cable's lines, VDD from the cable's VCC
// pin, VSS the board's ground.
std::shared_ptr<SimChip> PicBaselineOnIspCable(std::shared_ptr<PicBaseline> chip);

// A mid-range PIC likewise on "pic16isp" ("PIC16F876A-ISP" by name).
std::shared_ptr<SimChip> PicMidrangeOnIspCable(std::shared_ptr<PicMidrange> chip);

// A 40-pin mid-range PIC in its 44-pin package in the adapter of "pic16plcc44"
// or "pic16qfp44": VSS, VDD, MCLR/VPP, PGC and PGD on the socket pins those
// configurations give them; the adapter sits in the socket from row 1.
std::shared_ptr<SimChip> PicMidrangeInAdapter44(std::shared_ptr<PicMidrange> chip, bool qfp);

// A PIC18 in the 44-pin PLCC or QFP adapter ("pic18plcc44", "pic18qfp44",
// "pic18tqfp44"): the adapter takes the chip's VSS, VDD, MCLR/VPP, PGC and PGD to
// the socket pins the configurations give them; it sits in the socket from row 1.
std::shared_ptr<SimChip> Pic18InAdapter44(std::shared_ptr<Pic18> chip, bool qfp);

// A dsPIC30F on a target board at the end of the cable of "pic30isp" ("DSPIC30F6014A-ISP"
// by name): MCLR/VPP, PGC and PGD on the cable's lines, VDD from the cable's VCC
// pin, VSS the board's ground. Every dsPIC30F is reached so; the 28- and 40-pin
// ones also in the socket by their plain name.
std::shared_ptr<SimChip> Dspic30OnIspCable(std::shared_ptr<Dspic30> chip);

// A 40-pin dsPIC30F in its 44-pin package in the adapter of "pic30plcc44" or
// "pic30qfp44": VSS, VDD, MCLR/VPP, PGC and PGD on the socket pins those
// configurations give them; the adapter sits in the socket from row 1.
std::shared_ptr<SimChip> Dspic30InAdapter44(std::shared_ptr<Dspic30> chip, bool qfp);

// A PIC17C4x in its TQFP44 package in the adapter of "pic17TQFP44" ("PIC17C44-TQFP44"
// by name). The PLCC44 adapter reaches socket pin 42, beyond a 40-pin board:
// tests place it with Pic17SocketPins("pic17PLCC44") (sim/config_pic_eprom.h).
std::shared_ptr<SimChip> Pic17c4xInTqfpAdapter(std::shared_ptr<Pic17c4x> chip);
constexpr const char* kTqfp44Suffix = "-TQFP44";

// A Winbond part ("W79E825-ISP" by name) on a target board at the end of the
// in-circuit cable of "w79e82iw": its clock, data and RST (VPP) on the cable's
// lines, its VCC from the cable.
std::shared_ptr<SimChip> W79eOnIspCable(std::shared_ptr<W79eChip> chip);

// The socket row of pin 1 in the program's standard placement: the chip's
// ground corner (its last left-hand pin) on socket pin 20.
int StandardSocketRow(int pinCount);

// The parts an adapter carries to the socket, by the name MakeSimChipByName
// takes, with the adapter-bus wiring (sim/config_adapter_bus.h) whose
// placement puts them there: the adapter the device list's first line of the
// part loads. A part made by such a name has that adapter's pin-out.
struct AdapterBusPlace {
  const char* chip;
  const char* wiring;
};
const std::vector<AdapterBusPlace>& AdapterBusPlaces();

// Makes the chip of this name and puts it where the program places it on the
// simulator's model: on its adapter (AdapterBusPlaces), else as SimChipPlace
// says. nullptr, and nothing inserted, when no chip has the name.
std::shared_ptr<SimChip> PlaceSimChipByName(SimProgrammer& sim, const std::string& name);

// Where the program places the chip on a programmer of this model: the row of
// pin 1 and whether the chip lies turned end for end. The standard place, but
// 14- and 20-pin mid-range and baseline PICs lie turned from rows 8 and 5 below
// model 3100, the EM78P153 lies from row 8 below model 3000, and the
// ATtiny26 on its serial wiring from row 9.
struct SimSocketPlace {
  int row;
  bool turned;
};
SimSocketPlace SimChipPlace(const SimChip& chip, int32_t programmerModel);
// The row of pin 1 of a PALCE16V8 in the older adapter (configuration
// "Palce16v8Vtm2000"), where it goes below model 3000.
constexpr int kPalce16v8Vtm2000Row = 5;
// The row of pin 1 of an EM78P153 below model 3000 (configuration "em78p153").
constexpr int kEm78p153Row = 8;
// The row of pin 1 of an ATtiny26 on its serial wiring ("ATdip20spi").
constexpr int kAttiny26SerialRow = 9;
