#include "link/pin_map.h"

#include <cstdlib>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"

PinMapRecord PinMap;

// The maker's texts, then ours (data/README lists them): the configurations our
// modules load, written from the socket wiring they drive, with the function
// number of the maker's maps of the same kind (11 for a clock and one data line
// both ways, as stk6000_isp; 15 for select, clock, data in and data out, as
// AtIspdip8; 22 for the PIC ICSP engine's clock and its one data line, as
// pic18dip40; 0 for the parallel bus, as vtm2003). Output rows y0..y3 carry
// what FPGA control lines 1 to 4 drive (on the parallel bus: y0 the data port,
// y1 the address port); the low list names the chip's supply pins (VDD, VSS,
// and MCLR for the PICs). A configuration without a map takes the fallback of
// SelectPinMap, with its message, rather than a guessed wiring that would drive
// the wrong socket pins.
const FpgaStringEntry fpgaString[] = {
    {"vtm2003", "f=0,gnd=40,"},
    {"testpin", "f=1,"},
    {"ictest", "f=5,"},
    {"Palce16v8Vtm3000", "f=2,bx=0,12,11,13,14,15,16,17,18,19,i2=22,23,24,25,26,27,28,29,gnd=20,21,30,"},
    {"Peel22cv10",
     "f=2,y0=15,16,17,18,19,0,0,0,y1=[24,31],i0=[31,24],bx=49,12,10,11,0,13,14,dir1=49,gnd=9,20,21,22,23,32,"},
    {"Atiny15", "f=7,bx=0,0,0,0,11,49,mode=49,sck=13,sdi=28,sdi2=27,sdo=29,gnd=30,"},
    {"AtIspdip8", "f=15,rst=17,sck=23,sdi=21,sdo=22,gnd=24,"},
    {"em78p458", "f=9,bx=0,19,18,21,22,23,20,dir13=23,sdo=18,gnd=22,26,hi=15,"},
    {"pic18dip40", "f=22,bx=0,0,38,0,0,sck=39,sdi=40,rx=20,"},
    {"at29c040dip32",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=6,34,5,bx=0,49,26,28,35,dir0=49,"
     "hi=5,pkg=8,gpio=1,"},
    {"i82802",
     "f=17,y0=17,18,19,21,22,23,24,25,y1=16,15,14,13,12,11,10,9,8,7,34,bx=0,49,35,28,27,0,6,0,0,dir0=49,hi=33,"},
    {"stk6000_isp", "f=11,sck=24,sdi=17,sdo=17,gnd=22,type=1,"},
    {"stc89c52isp40", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,"},
    // Ours: names in the maker's table.
    {"at25spi", "f=15,y0=19,y1=23,y3=17,rst=17,sck=22,sdi=21,sdo=18,gnd=20,24,"},
    {"at25isp", "f=15,y3=17,rst=17,sck=23,sdi=21,sdo=18,gnd=22,"},
    {"i2c24c", "f=11,y0=21,y1=22,y2=23,y3=17,18,19,sck=22,sdi=21,sdo=21,gnd=20,24,"},
    {"pic16dip08", "f=22,sck=22,sdi=23,gnd=17,24,20,"},
    {"pic16dip14", "f=22,sck=12,sdi=13,gnd=27,14,30,"},
    {"pic16dip14std", "f=22,sck=25,sdi=26,gnd=14,27,17,"},
    {"pic16dip18", "f=22,sck=23,sdi=24,gnd=25,16,15,"},
    {"pic16dip20std", "f=22,sck=28,sdi=29,gnd=11,30,14,"},
    {"pic16dip28", "f=22,sck=33,sdi=34,gnd=26,25,7,"},
    {"pic16dip40", "f=22,sck=39,sdi=40,gnd=32,31,1,"},
    // The baseline PICs' placements: the 10F20x in the 8-pin socket position and
    // the SOT-23 adapter (GP1 clock, GP0 data), the 28-pin 16F57 (RB6, RB7).
    {"pic10f8pin", "f=22,sck=20,sdi=21,gnd=18,23,24,"},
    {"pic10f6pin", "f=22,sck=20,sdi=18,gnd=22,19,23,"},
    {"pic16dip29", "f=22,sck=22,sdi=23,gnd=8,10,34,"},
    // The 10F20x on the in-circuit cable: VDD and MCLR on the cable, the
    // board's own ground.
    {"pic16isp", "f=22,sck=23,sdi=24,gnd=21,22,"},
    // The EPROM and OTP PICs' placements: the same pins as the flash parts'
    // (RB6 clock, RB7 data; the 20-pin 16C77x from row 11), so the same maps,
    // and the 44-pin adapters with PGC and PGD on the lines the PIC18 adapters
    // use (PLCC 16/19, QFP 20/21).
    {"pic16dip40c", "f=22,sck=39,sdi=40,gnd=32,31,1,"},
    {"pic16dip28c", "f=22,sck=33,sdi=34,gnd=26,25,7,"},
    {"pic16dip18c", "f=22,sck=23,sdi=24,gnd=25,16,15,"},
    {"pic16dip20", "f=22,sck=23,sdi=24,gnd=26,15,14,"},
    {"pic16plcc44", "f=22,sck=16,sdi=19,gnd=11,10,22,"},
    {"pic16qfp44", "f=22,sck=20,sdi=21,gnd=11,10,22,"},
    // The EPROM PICs in parallel mode, as the parallel bus. PIC16C5x: y0= RA0..RA3
    // (register 0x10), y1= RB0..RB7 (register 0x11), y2= what lines 1 to 4
    // drive (2 OSC1, 3 T0CKI). PIC17C4x: y0= port 0 (AD8..AD15), y1= port 1
    // (AD0..AD7), y2= lines 1 to 5 (PPGM, PALE, PVER, OSC1), y3= PNEXT, hi=
    // TEST. The low list names VDD, VSS and MCLR (the adapters tie both VSS
    // pins to one socket pin).
    {"pic16c54dip18", "f=0,y0=28,29,12,13,y1=17,18,19,20,21,22,23,24,y2=0,27,14,0,gnd=25,16,15,"},
    {"pic16c57dip28", "f=0,y0=12,13,14,15,y1=16,17,18,19,20,21,22,23,y2=0,33,7,0,gnd=8,10,34,"},
    {"pic17dip40std", "f=0,y0=40,39,38,37,36,35,34,33,y1=2,3,4,5,6,7,8,9,y2=0,23,26,24,19,y3=25,gnd=1,10,31,32,hi=27,"},
    {"pic17dip40", "f=0,y0=20,19,18,17,16,15,14,13,y1=22,23,24,25,26,27,28,29,y2=0,3,6,4,39,y3=5,gnd=21,30,11,12,hi=7,"},
    {"pic17TQFP44", "f=0,y0=12,13,14,15,16,17,18,20,y1=2,3,4,5,6,7,8,9,y2=0,23,26,24,39,y3=25,gnd=21,31,11,hi=27,"},
    {"pic17PLCC44", "f=0,y0=12,13,14,15,16,17,18,20,y1=2,3,4,5,6,7,8,9,y2=0,23,26,24,39,y3=25,gnd=42,31,33,hi=27,"},
    // The EM78 writers, in the maker's em78p458 form: bx= the pins of
    // auxiliary lines 1 to 8 (after the 0 slot), dir13= the read pin, sdo= the
    // data line, the low list VPP and VCC, the high list ground; the EM78P451's
    // port engine as the parallel bus (y0 port 0, y1 control lines 1 to 4).
    {"em78p447", "f=9,bx=0,17,18,19,34,20,21,dir13=20,sdo=18,gnd=34,8,hi=10,"},
    {"em78p156", "f=9,bx=0,17,18,19,15,20,21,dir13=20,sdo=18,gnd=15,25,34,8,hi=16,10,"},
    {"em78p153", "f=9,bx=0,12,13,28,14,29,31,32,27,dir13=29,sdo=13,gnd=14,11,hi=30,"},
    {"em78p153std", "f=9,bx=0,18,19,22,20,23,25,26,21,dir13=23,sdo=19,gnd=20,17,hi=24,"},
    {"em78p451", "f=0,y0=28,29,30,31,32,33,34,y1=13,14,36,40,gnd=2,38,hi=1,"},
    // The PIC18 placements in the maker's pic18dip40 form: RB5/PGM on the bus,
    // PGC and PGD (the 28-pin 18F2331 position has the same pins as the others).
    {"pic18dip28", "f=22,bx=0,0,32,0,0,sck=33,sdi=34,rx=20,"},
    {"pic18f2331dip28", "f=22,bx=0,0,32,0,0,sck=33,sdi=34,rx=20,"},
    {"pic18dip18", "f=22,bx=0,0,22,0,0,sck=23,sdi=24,rx=20,"},
    {"pic18isp", "f=22,sck=23,sdi=24,rx=20,"},
    // The 44-pin adapters: PGC and PGD where the contact masks put them.
    {"pic18plcc44", "f=22,sck=16,sdi=19,rx=20,"},
    {"pic18qfp44", "f=22,sck=20,sdi=21,rx=20,"},
    {"pic18tqfp44", "f=22,sck=20,sdi=21,rx=20,"},
    // The dsPIC30F placements: PGC and PGD (RF2/RF3) by sck= and sdi=, VDD, VSS
    // and MCLR in the low list (VDD and MCLR on the cable), rx= the 4 + 24 clocks
    // of a frame; the 44-pin adapters' PGC/PGD are the QFP contact mask's pins.
    {"pic30dip28", "f=22,sck=23,sdi=24,gnd=26,25,7,rx=28,"},
    {"pic30dip40", "f=22,sck=25,sdi=26,gnd=32,31,1,rx=28,"},
    {"pic30isp", "f=22,sck=23,sdi=24,gnd=21,22,rx=28,"},
    {"pic30plcc44", "f=22,sck=4,sdi=5,gnd=11,10,22,rx=28,"},
    {"pic30qfp44", "f=22,sck=4,sdi=5,gnd=11,10,22,rx=28,"},
    // DataFlash (SI 1, SCK 2, RESET# 3, CS# 4, WP# 5, VCC 6, GND 7, SO 8): at the
    // socket's foot, the same rows turned round, model 2011's rows.
    {"at45dip8", "f=15,y1=21,y2=19,y3=20,rst=20,sck=18,sdi=17,sdo=24,gnd=22,23,"},
    {"at45dip8rote", "f=15,y1=17,y2=23,y3=24,rst=24,sck=22,sdi=21,sdo=20,gnd=18,19,"},
    {"at45Vtm2011", "f=15,y1=23,y2=17,y3=18,rst=18,sck=16,sdi=15,sdo=26,gnd=24,25,"},
    // 16-bit 3-wire EEPROMs on the byte engine (CS on rst=, lines 2 and 3 the
    // pins beside the bus): standard pin-out at the foot, the turned pin-out
    // end for end at row 12, the turned pin-out at the foot (model 3100).
    {"ak6420std", "f=15,y1=22,y2=23,y3=17,rst=17,sck=18,sdi=19,sdo=20,gnd=21,24,"},
    {"ak6420af", "f=15,y1=15,y2=26,y3=28,rst=28,sck=29,sdi=12,sdo=13,gnd=14,27,"},
    {"ak6420af3100", "f=15,y1=24,y2=17,y3=19,rst=19,sck=20,sdi=21,sdo=22,gnd=23,18,"},
    // Chips clocked on the control lines (select on rst=, clock, data to the
    // chip, the sampled output); the X5045's WP# held high.
    {"x5045dip08", "f=15,y0=22,y1=21,y2=17,rst=17,sck=22,sdi=21,sdo=18,gnd=20,24,hi=19,"},
    {"x5045dip14", "f=15,y0=22,y1=21,y2=14,rst=14,sck=22,sdi=21,sdo=15,gnd=20,27,hi=19,"},
    {"m6m80021_8pin", "f=15,y0=22,y1=18,y2=19,y3=17,rst=17,sck=18,sdi=19,sdo=20,gnd=21,24,"},
    {"m6m80021_10pin", "f=15,y0=22,y1=17,y2=19,y3=16,rst=16,sck=17,sdi=19,sdo=20,gnd=21,25,"},
    {"AtIspdip28", "f=15,rst=7,sck=25,sdi=23,sdo=24,gnd=13,"},
    {"AtIspdip41", "f=15,rst=9,sck=8,sdi=6,sdo=7,gnd=10,"},
    {"at89s52isp", "f=15,rst=17,sck=23,sdi=19,sdo=18,gnd=21,"},
    {"vtm2003at51plcc44", "f=0,y0=39,38,37,36,35,34,40,32,y1=1,2,3,4,5,6,7,8,gnd=20,42,"},
    {"p51dip40", "f=0,y0=39,38,37,36,35,34,33,32,y1=1,2,3,4,5,6,7,8,gnd=20,40,"},
    // The SM89D0x writer: the DIP40 bus, and the key's clock and data on P1.0 and P1.2.
    {"vtm2003sm59", "f=0,y0=39,38,37,36,35,34,33,32,y1=1,2,3,4,5,6,7,8,sck=1,sdi=3,gnd=20,40,"},
    // Ours: the ISSI parts' adapter (the vtm2003at51plcc44 wiring), and the
    // PT2804/PT2808 control port: y0= P0 (0x21), y1= port 0 on P1 (A0..A7),
    // y2= port 1 on P2 (A8..A15), y3= port 2's control lines on P3.0..P3.7.
    {"p51plcc44", "f=0,y0=39,38,37,36,35,34,40,32,y1=1,2,3,4,5,6,7,8,gnd=20,42,"},
    {"tp2804", "f=0,y0=39,38,37,36,35,34,33,32,y1=1,2,3,4,5,6,7,8,y2=21,22,23,24,25,26,27,28,y3=10,11,12,13,14,15,16,17,gnd=20,40,"},
    {"tp2804p44",
     "f=0,y0=39,38,37,36,35,34,40,32,y1=1,2,3,4,5,6,7,8,y2=21,22,23,24,25,26,27,28,y3=10,11,12,13,14,15,16,17,gnd=20,42,"},
    // AVR high-voltage parallel programming (function 0, the parallel bus): y0=
    // the chip's DATA0..DATA7 (port 0), y1= control lines 2 to 9 (/OE, /WR,
    // BS1, XA0, XA1, XTAL1, /RESET, PAGEL), y2= line 10 (BS2).
    {"atmega8dip28", "f=0,y0=20,21,22,23,24,25,29,30,y1=10,11,12,17,18,15,7,19,y2=31,"},
    {"atmega8pin32", "f=0,y0=20,21,22,23,24,25,31,32,y1=8,9,10,17,18,15,5,19,y2=33,"},
    {"at90s8515dip40", "f=0,y0=1,2,3,4,5,6,7,8,y1=12,13,14,15,16,19,9,17,y2=39,"},
    {"at90s8515plcc44", "f=0,y0=48,1,2,3,4,5,6,7,y1=12,13,14,15,16,19,8,17,y2=41,"},
    {"at90s8535dip40std", "f=0,y0=1,2,3,4,5,6,7,8,y1=16,17,18,19,20,13,9,21,y2=40,"},
    {"at90s8535dip40", "f=0,y0=21,22,23,24,25,26,27,28,y1=36,37,38,39,40,33,29,1,y2=20,"},
    {"at90s8535plcc44", "f=0,y0=48,1,2,3,4,5,6,7,y1=15,16,17,18,19,12,8,20,y2=41,"},
    // The DIP20 AVRs, whose configurations number the lines their own way and
    // have no lines 9 and 10 (0: no pin). ATtiny2313: /OE, /WR, BS1/PAGEL,
    // XA0, XA1/BS2, XTAL1, /RESET; ATtiny26: /WR, XA0, XA1/BS2, BS1/PAGEL,
    // XTAL1, /OE, /RESET, in its own position and turned round.
    {"atiny2313dip20", "f=0,y0=22,23,24,25,26,27,28,29,y1=16,17,18,19,21,15,11,0,y2=0,"},
    {"atiny26dip20std", "f=0,y0=30,29,28,27,24,23,22,21,y1=11,12,13,14,17,18,20,0,y2=0,"},
    {"atiny26dip20", "f=0,y0=20,19,18,17,14,13,12,11,y1=21,22,23,24,27,28,30,0,y2=0,"},
    // The 8-pin AVRs by high-voltage serial programming, written as the maker's
    // Atiny15: line 4 /RESET, line 5 (49) starts a frame, sck= SCI, sdi= SII,
    // sdi2= SDI, sdo= SDO; the chip's pin 1 in socket pin 11 or 17.
    {"Atiny12", "f=7,bx=0,0,0,0,11,49,mode=49,sck=12,sdi=28,sdi2=27,sdo=29,gnd=30,"},
    {"Atiny12std", "f=7,bx=0,0,0,0,17,49,mode=49,sck=18,sdi=22,sdi2=21,sdo=23,gnd=24,"},
    {"Atiny15std", "f=7,bx=0,0,0,0,17,49,mode=49,sck=19,sdi=22,sdi2=21,sdo=23,gnd=24,"},
    // Ours: names our modules load that the maker's table lacks.
    {"i2c24isp", "f=11,y0=21,y1=23,sck=23,sdi=21,sdo=21,gnd=22,"},
    // The ATtiny13 in the Atiny12std wiring.
    {"Atiny13std", "f=7,bx=0,0,0,0,17,49,mode=49,sck=18,sdi=22,sdi2=21,sdo=23,gnd=24,"},
    {"ac25dip8", "f=15,y0=19,y1=23,y3=17,rst=17,sck=22,sdi=21,sdo=18,gnd=20,24,"},
    // Ours: an 8051 in the socket by its serial instructions (RST, P1.7, P1.5, P1.6; VCC 40).
    {"at89s52dip40", "f=15,rst=9,sck=8,sdi=6,sdo=7,gnd=40,"},
    // Ours: a DIP40 AVR by its serial instructions (RESET, SCK, MOSI, MISO on its
    // own pins; VCC on 10 or on 40, whichever pin-out); the ATtiny26 from socket
    // row 9 on the byte engine, control line 3 its RESET.
    {"AtIspdip40", "f=15,rst=9,sck=8,sdi=6,sdo=7,gnd=10,40,"},
    {"ATdip20spi", "f=15,y2=18,rst=18,sck=11,sdi=9,sdo=10,gnd=14,13,"},
    // Ours: the Microwire EEPROMs (function 15: cs on rst=, clock, data in, data out).
    {"p93cxxx", "f=15,rst=17,sck=18,sdi=19,sdo=20,gnd=21,24,"},
    // Ours: the ATF16V8C's edit mode (function 2, as Palce16v8Vtm3000): RA0..RA5
    // on port 0, SCLK, SDIN, STB and P/V on control lines 1-4, SDOUT captured.
    {"atf16v8c", "f=2,y0=28,13,14,15,16,17,bx=0,18,19,21,29,i1=22,"},
    // Ours: the 22V10's edit mode from socket row 9 (function 2, as
    // Palce16v8Vtm3000): control lines 1-4 on SDIN, SCLK, P/V and STB, 5-9 on
    // the row-address pins RA0, RA4, RA2, RA3, RA5 (chip pins 4, 8, 6, 7, 9);
    // SDOUT on what the byte engine samples; low: the chip's ground (pin 12)
    // and RA1 (pin 5), which no line reaches.
    {"atf22v10b", "f=2,bx=0,19,18,11,21,12,16,14,15,17,i0=22,gnd=20,13,"},
    // Ours: the PALCE parts, as Palce16v8Vtm3000 (clock on chip pin 1, data on
    // pin 2, line n on pin n from line 3 on, the outputs sampled): the 16V8 in
    // the older adapter from socket pin 5, the 24-pin parts from pin 9 (i0 and
    // i1 the 22V10's ten outputs, i2 the 20V8's eight).
    {"Palce16v8Vtm2000", "f=2,bx=0,6,5,7,8,9,10,11,12,13,i2=28,29,30,31,32,33,34,35,gnd=14,27,36,"},
    {"Palce22v10",
     "f=2,bx=0,10,9,11,12,13,14,15,16,17,18,19,i0=22,23,24,25,26,27,28,29,i1=30,31,i2=23,24,25,26,27,28,29,30,"
     "gnd=20,21,32,"},
    // Ours: the adapter-bus flash (function 14, as at29c040dip32): y0 and y1
    // D0..D15, y2.. the address lines from A0, bx= direction, CE, OE, WE. The
    // 32-pin position is at29c040dip32's wiring; the TSOP48 adapter holds
    // BYTE#, RESET# and WP# high and takes the command table's row 0.
    {"sst39xx040dip32",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=6,34,5,bx=0,49,26,28,35,dir0=49,"
     "hi=5,pkg=8,gpio=1,"},
    {"tsop48at49f321",
     "f=14,y0=27,29,32,34,36,38,42,45,y1=28,31,33,35,37,40,43,46,y2=25,24,23,22,20,19,18,17,y3=7,12,6,5,4,3,2,1,"
     "y4=48,16,15,8,9,13,bx=0,49,26,39,10,dir0=49,hi=47,44,14,gpio=0,"},
    {"tsop48p29",
     "f=14,y0=27,29,32,34,36,38,42,45,y1=28,31,33,35,37,40,43,46,y2=25,24,23,22,20,19,18,17,y3=7,12,6,5,4,3,2,1,"
     "y4=48,16,15,8,9,13,bx=0,49,26,39,10,dir0=49,hi=47,44,14,gpio=0,"},
    {"tsop48s29gl",
     "f=14,y0=27,29,32,34,36,38,42,45,y1=28,31,33,35,37,40,43,46,y2=25,24,23,22,20,19,18,17,y3=7,12,6,5,4,3,2,1,"
     "y4=48,16,15,8,9,13,bx=0,49,26,39,10,dir0=49,hi=47,44,14,gpio=0,"},
    // The 8-bit TSOP40, TSOP48 and SO44 adapters and the 16-bit SO44 one (RESET#
    // held high by the adapter).
    {"mbm29f008tsop40",
     "f=14,y0=29,30,31,32,33,34,35,36,y2=3,4,5,6,7,8,9,10,y3=11,14,12,15,16,17,18,22,y4=23,24,25,26,2,"
     "bx=0,49,38,37,39,dir0=49,hi=40,gpio=0,"},
    {"mbm29f080tsop40",
     "f=14,y0=25,28,31,32,33,34,35,36,y2=3,4,6,7,8,9,10,11,y3=12,27,13,14,15,16,17,18,y4=19,22,23,24,40,"
     "bx=0,49,37,5,38,dir0=49,hi=2,gpio=0,"},
    {"mbm29f016tsop48",
     "f=14,y0=30,35,36,37,38,39,40,43,y2=2,3,4,5,6,11,12,13,y3=14,27,15,16,17,18,19,22,y4=23,24,25,26,28,"
     "bx=0,49,44,1,47,dir0=49,hi=46,gpio=0,"},
    {"mbm29f008tsop48",
     "f=14,y0=32,33,34,35,36,38,39,43,y2=1,2,3,4,5,6,7,8,y3=9,12,10,13,15,17,19,22,y4=24,26,28,29,20,bx=0,"
     "49,48,40,14,dir0=49,hi=16,gpio=0,"},
    {"sop44p29",
     "f=14,y0=19,20,22,23,24,25,26,27,y1=28,29,31,33,34,35,36,37,y2=2,3,4,5,6,7,8,9,y3=10,12,13,14,15,16,"
     "17,18,y4=32,1,48,47,bx=0,49,38,39,40,dir0=49,hi=41,42,gpio=0,"},
    {"mbm29f080sop44",
     "f=14,y0=23,24,25,26,28,29,30,31,y2=1,2,4,5,6,7,8,9,y3=10,27,11,12,13,14,15,16,y4=17,18,19,22,bx=0,"
     "49,32,3,33,dir0=49,hi=48,gpio=0,"},
    // Ours: adapter-bus names our modules load that the maker's table lacks.
    {"mbm29f008dip34",
     "f=14,y0=24,25,26,27,29,31,32,33,y2=4,5,6,7,8,9,10,11,y3=12,28,13,14,15,16,17,18,y4=19,21,22,23,2,"
     "bx=0,49,34,30,35,dir0=49,hi=37,gpio=0,"},
    {"Am29lv160sop44",
     "f=14,y0=19,20,22,23,24,25,26,27,y1=28,29,31,33,34,35,36,37,y2=2,3,4,5,6,7,8,9,y3=10,12,13,14,15,16,"
     "17,18,y4=32,1,48,42,bx=0,49,38,39,40,dir0=49,hi=41,47,gpio=0,"},
    // Ours: the page-mode adapters (mx1611sop44 the SO44 part in byte mode, its
    // own command row 5; mx1615dip42 written by CE, no WE) and the block-erase
    // ones (hi= RP#, WP#, BYTE# as the adapter holds them; tsop29cmd2aa takes
    // the 0x555 / 0x2AA row 2).
    {"mx1611sop44",
     "f=14,y0=24,25,26,27,28,29,31,32,y2=1,2,3,4,5,6,7,8,y3=9,10,23,12,13,14,15,16,y4=17,18,19,20,22,bx=0,"
     "49,40,41,42,dir0=49,gpio=5,"},
    {"mx1615dip42",
     "f=14,y0=23,24,25,26,27,28,29,32,y1=33,34,35,36,37,38,39,40,y2=1,2,3,4,5,6,7,8,y3=9,22,10,12,13,14,"
     "15,16,y4=17,18,19,20,bx=0,49,41,48,0,dir0=49,gpio=0,"},
    {"intel48tsop16",
     "f=14,y0=20,22,23,24,25,26,27,28,y1=29,31,32,33,34,35,36,37,y2=2,3,4,5,6,7,8,9,y3=10,19,12,13,14,15,"
     "16,17,y4=1,18,48,47,46,42,bx=0,49,38,39,40,dir0=49,hi=44,gpio=0,"},
    {"intel40ts08",
     "f=14,y0=26,27,28,30,31,32,33,34,y2=2,3,4,5,6,7,8,9,y3=10,25,11,12,14,15,16,17,y4=18,19,22,23,24,"
     "bx=0,49,35,36,37,dir0=49,hi=38,39,gpio=0,"},
    {"intel44sop",
     "f=14,y0=23,24,25,26,27,28,29,31,y1=32,33,34,35,36,37,38,39,y2=2,3,4,5,6,7,8,9,y3=10,22,12,13,14,15,"
     "16,17,y4=18,19,20,bx=0,49,40,43,44,dir0=49,hi=45,46,gpio=0,"},
    {"p28f001bxdip32",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=6,bx=0,49,26,28,35,dir0=49,"
     "hi=34,gpio=0,"},
    {"tsop29cmd2aa",
     "f=14,y0=28,30,33,36,38,40,42,44,y1=29,32,35,37,39,41,43,45,y2=[25,18],y3=[8,1],y4=46,17,16,15,10,9,"
     "bx=0,49,26,27,11,dir0=49,hi=12,gpio=2,"},
    {"tsop29cmd2aaa",
     "f=14,y0=19,17,15,13,11,9,7,5,y1=18,16,14,12,10,8,6,4,y2=22,23,24,25,26,27,28,29,y3=41,42,43,44,45,"
     "46,47,48,y4=3,30,32,33,39,40,bx=0,49,21,20,38,dir0=49,hi=37,gpio=0,"},
    {"mx44sop02",
     "f=14,y0=14,16,18,20,22,24,26,28,y1=15,17,19,21,23,25,27,29,y2=[11,4],y3=41,40,39,38,37,36,35,33,"
     "y4=32,3,2,1,bx=0,49,12,13,42,dir0=49,hi=30,43,gpio=0,"},
    {"mbm44sop08",
     "f=14,y0=35,32,29,27,25,23,21,19,y1=33,30,28,26,24,22,20,18,y2=38,39,40,41,42,43,44,45,y3=8,9,10,11,"
     "12,13,14,15,y4=16,46,47,48,bx=0,49,37,36,7,dir0=49,hi=17,6,gpio=0,"},
    // Ours: the address-register adapters of the 16-bit and EE EPROMs and the
    // EEPROMs (function 14, as at29c040dip32): y0, y1 the data lines, y2.. the
    // address lines from A0 (word lines on the 16-bit parts), bx= direction, CE,
    // OE and the program strobe (/PGM or WE; 0 where the part programs on CE),
    // hi= BYTE#/VPP of the 27C160 held high; the EEPROMs take command row 4.
    {"at27c2048dip40",
     "f=14,y0=[19,12],y1=[10,3],y2=21,22,23,24,25,26,27,28,y3=29,31,32,33,34,35,36,37,y4=38,bx=0,49,2,20,"
     "39,dir0=49,gpio=0,"},
    {"at27c4096dip40",
     "f=14,y0=[19,12],y1=[10,3],y2=21,22,23,24,25,26,27,28,y3=29,31,32,33,34,35,36,37,y4=38,39,bx=0,49,2,"
     "20,0,dir0=49,gpio=0,"},
    {"at27c2048p44",
     "f=14,y0=[19,12],y1=[10,3],y2=21,22,23,24,25,26,27,28,y3=29,31,32,33,34,35,36,37,y4=38,bx=0,49,2,20,"
     "39,dir0=49,gpio=0,"},
    {"at27c4096p44",
     "f=14,y0=19,18,17,16,15,14,13,11,y1=[10,3],y2=21,22,23,24,25,26,27,28,y3=29,31,32,33,34,35,36,37,"
     "y4=38,39,bx=0,49,2,20,0,dir0=49,gpio=0,"},
    {"m27c160dip42",
     "f=14,y0=13,15,17,19,22,24,26,28,y1=14,16,18,20,23,25,27,29,y2=[9,2],y3=[40,33],y4=32,1,48,41,bx=0,"
     "49,10,12,0,dir0=49,hi=31,gpio=0,"},
    {"m27c322dip42",
     "f=14,y0=13,15,17,19,22,24,26,28,y1=14,16,18,20,23,25,27,29,y2=[9,2],y3=[40,33],y4=32,1,48,41,31,"
     "bx=0,49,10,12,0,dir0=49,gpio=0,"},
    {"m27v320sop44",
     "f=14,y0=13,15,17,19,22,24,26,28,y1=14,16,18,20,23,25,27,29,y2=[9,2],y3=[40,33],y4=32,1,48,41,31,"
     "bx=0,49,10,12,0,dir0=49,gpio=0,"},
    {"w27c512dip28",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=bx=0,49,26,28,0,dir0=49,"
     "gpio=0,"},
    {"w27c512dip32",
     "f=14,y0=17,18,19,22,23,24,25,26,y2=[15,8],y3=33,32,28,31,7,34,35,6,y4=bx=0,49,27,29,0,dir0=49,"
     "gpio=0,"},
    {"x28hc256p28",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,7,y4=bx=0,49,26,28,33,dir0=49,gpio=4,"},
    {"Hn58c1001p28",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,7,y4=bx=0,49,26,28,33,dir0=49,gpio=4,"},
    {"x28hc256p32",
     "f=14,y0=17,18,19,22,23,24,25,26,y2=[15,8],y3=33,32,28,31,7,34,6,y4=bx=0,49,27,29,35,dir0=49,gpio=4,"},
    {"Hn58c1001p32",
     "f=14,y0=17,18,19,22,23,24,25,26,y2=[15,8],y3=33,32,28,31,7,34,6,y4=bx=0,49,27,29,35,dir0=49,gpio=4,"},
    {"x28c010dip32",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=6,34,5,bx=0,49,26,28,35,"
     "dir0=49,gpio=4,"},
    {"x28c020dip32",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=6,34,5,bx=0,49,26,28,35,"
     "dir0=49,gpio=4,"},
    {"hn58c1001dip32",
     "f=14,y0=17,18,19,21,22,23,24,25,y2=[16,9],y3=31,30,27,29,8,32,33,7,y4=6,34,5,bx=0,49,26,28,35,"
     "dir0=49,gpio=4,"},
    // The MDT10P serial engine (function 9, as em78p458): the chip's clock and
    // its one data line both ways; the low list names VDD, VSS and VPP.
    {"mdt10p8pin", "f=9,sck=22,sdi=23,sdo=23,gnd=17,24,20,"},
    {"mdt10p73", "f=9,sck=33,sdi=34,sdo=34,gnd=26,14,7,"},
    {"mdt10p40pin", "f=9,sck=39,sdi=40,sdo=40,gnd=32,31,1,"},
    {"mdt10p14_16_18fan", "f=9,sck=14,sdi=15,sdo=15,gnd=25,16,28,"},
    {"mdt10p18pin", "f=9,sck=23,sdi=24,sdo=24,gnd=25,16,15,"},
    {"mdt10p14_18std", "f=9,sck=25,sdi=26,sdo=26,gnd=14,27,17,"},
    {"mdt10p16std", "f=9,sck=22,sdi=23,sdo=23,gnd=17,24,20,"},
    // The split-word engine on the parallel bus (function 0): y0= port 0 (the
    // 18-pin parts' data), y1= port 1 (the 28-pin parts'), bx= the pin each
    // line drives (line 1, 49, the direction of the ports).
    {"mdt2000",
     "f=0,y0=17,18,19,20,21,22,23,24,y1=16,17,18,19,20,21,22,23,bx=0,49,0,12,13,14,26,27,28,29,33,32,dir0=49,"},
    {"cr80px00",
     "f=0,y0=17,18,19,20,21,22,23,24,y1=16,17,18,19,20,21,22,23,bx=0,49,34,12,26,13,15,27,28,0,33,32,dir0=49,"},
    // The Holtek OTP writer (function 0, as vtm2003): y0= the four data pins
    // of port 0 (PA0..PA3), bx= the pins of lines 1 to 3 after the 0 slot (the
    // nibble clock, the mode, the direction); the low list VSS, VDD and VPP.
    {"HoltekStd", "f=0,y0=6,5,4,3,bx=0,33,38,37,gnd=10,32,31,"},
    {"Holtek2", "f=0,y0=38,37,36,35,bx=0,3,4,11,gnd=10,8,12,"},
    // The C2 engine (function 11, as stk6000_isp: a clock and one data line
    // both ways): sck= C2CK, sdi= and sdo= C2D; the low list VDD and GND.
    // C8051c2Pin32 is a name of the maker's
    // table; the others are names it lacks. On the cable (C8051c2isp) C2CK,
    // C2D and VDD are the lines of its pins 1, 9 and 4, the board's own ground.
    {"C8051c2isp", "f=11,sck=23,sdi=19,sdo=19,gnd=21,"},
    {"C8051c2Pin32", "f=11,sck=17,sdi=18,sdo=18,gnd=14,11,"},
    {"C8051c2Pin28", "f=11,sck=19,sdi=20,sdo=20,gnd=16,13,"},
    {"C8051f41x28pin", "f=11,sck=9,sdi=11,sdo=11,gnd=16,13,"},
    {"C8051f41x32pin", "f=11,sck=10,sdi=35,sdo=35,gnd=15,14,"},
    {"C8051f52x10pin", "f=11,sck=16,sdi=25,sdo=25,gnd=19,18,"},
    {"C8051f53xDip20", "f=11,sck=13,sdi=27,sdo=27,gnd=16,15,"},
    {"C8051f920_24pin", "f=11,sck=17,sdi=18,sdo=18,gnd=14,13,"},
    {"C8051f920_32pin", "f=11,sck=14,sdi=15,sdo=15,gnd=11,10,"},
    {"C8051f340pin48", "f=11,sck=10,sdi=11,sdo=11,gnd=21,20,"},
    {"C8051f360pin48", "f=11,sck=15,sdi=16,sdo=16,gnd=12,9,"},
    {"C8051f361pin32", "f=11,sck=13,sdi=14,sdo=14,gnd=12,11,"},
    {"C8051f350pin32", "f=11,sck=19,sdi=20,sdo=20,gnd=29,30,"},
    // The LPC900 two-wire engine (function 11): control lines 1 to 3 drive the
    // clock (P0.5), the data line (P0.4) and RST; sck= clock, sdi= and sdo=
    // data; the low list VDD and VSS (VDD alone on the cable, whose lines 1, 9
    // and 8 carry clock, data and RST). lpc910pIsp is a name the maker's table
    // spells in another case.
    {"lpc901", "f=11,y0=22,y1=23,y2=20,sck=22,sdi=23,sdo=23,gnd=17,24,"},
    {"lpc910", "f=11,y0=31,y1=32,y2=9,sck=31,sdi=32,sdo=32,gnd=30,10,"},
    {"lpc910p14", "f=11,y0=24,y1=25,y2=16,sck=24,sdi=25,sdo=25,gnd=23,17,"},
    {"lpc910p16", "f=11,y0=25,y1=26,y2=15,sck=25,sdi=26,sdo=26,gnd=24,16,"},
    {"lpc910pIsp", "f=11,y0=23,y1=19,y2=22,sck=23,sdi=19,sdo=19,gnd=21,"},
    // The LPC932 register bridge works the same two lines; rst= the chip's RST.
    {"p89lpc932", "f=11,rst=9,sck=31,sdi=32,sdo=32,gnd=30,10,"},
    {"p89lpc932p28", "f=11,rst=12,sck=28,sdi=29,sdo=29,gnd=27,13,"},
    {"p89lpc932p20", "f=11,rst=14,sck=26,sdi=27,sdo=27,gnd=25,15,"},
    // The P87LP76x serial interface (function 15, as AtIspdip8): rst= RST, which
    // takes the programming voltage, sck= clock, sdi= and sdo= data. lp76xpIsp
    // is a name the maker's table spells in another case.
    {"lp76x", "f=15,rst=9,sck=31,sdi=32,sdo=32,gnd=30,10,"},
    {"lp76xp16", "f=15,rst=15,sck=25,sdi=26,sdo=26,gnd=24,16,"},
    {"lp76xp20", "f=15,rst=14,sck=26,sdi=27,sdo=27,gnd=25,15,"},
    {"lp76xpIsp", "f=15,rst=22,sck=23,sdi=19,sdo=19,gnd=21,"},
    // Ours: the Winbond writers on control lines (function 0, as vtm2003):
    // y0= and i0= the data port's pins in bit order (written and sampled), bx=
    // the pins of control lines 0 up to the highest one wired (0: none), the
    // low list ground, VCC and VPP.
    {"W78e366dip40", "f=0,y0=1,2,3,4,i0=1,2,3,4,bx=5,9,6,10,11,12,15,19,gnd=20,40,"},
    {"W78e366_44pin", "f=0,y0=1,2,3,4,i0=1,2,3,4,bx=5,9,8,10,11,15,48,gnd=20,42,"},
    {"W78e366_48pin", "f=0,y0=1,3,6,7,i0=1,3,6,7,bx=9,10,13,45,46,47,48,gnd=19,43,"},
    {"w79e2051dip20", "f=0,y0=22,23,24,25,i0=22,23,24,25,bx=0,12,13,16,17,18,19,21,15,gnd=20,30,11,"},
    {"w79e2051dip16", "f=0,y0=23,24,25,26,i0=23,24,25,26,bx=0,12,13,14,15,16,17,27,28,gnd=18,30,11,"},
    {"w79e2051dip14", "f=0,y0=24,25,26,27,i0=24,25,26,27,bx=0,12,13,14,15,16,0,28,29,gnd=17,30,11,"},
    {"w79e82xp20",
     "f=0,y0=21,22,23,24,26,27,28,29,i0=21,22,23,24,26,27,28,29,bx=0,11,18,19,20,13,16,30,12,gnd=15,25,14,"},
    {"w79e82x", "f=0,y0=26,27,28,29,31,32,33,34,i0=26,27,28,29,31,32,33,34,bx=0,6,13,14,15,8,11,35,7,gnd=10,30,9,"},
    {"w79e225p44", "f=0,y0=7,8,9,10,11,12,13,14,i0=7,8,9,10,11,12,13,14,bx=0,17,18,19,28,29,30,31,32,33,34,gnd=15,27,"},
    // Ours: the W79E82x in-circuit engine (function 11, as stk6000_isp): sck=
    // the clock, sdi= and sdo= the one data line, the low list VCC, ground and
    // VPP (on the cable, w79e82iw, its VCC and VPP lines; the board has its own
    // ground).
    {"w79e82iw", "f=11,sck=23,sdi=19,sdo=19,gnd=21,22,"},
    {"w79e82iw20", "f=11,sck=26,sdi=27,sdo=27,gnd=25,15,14,"},
    {"w79e82iw40", "f=11,sck=8,sdi=7,sdo=7,gnd=40,20,9,"},
    {"w79e82iw366dip40", "f=11,sck=8,sdi=7,sdo=7,gnd=40,20,9,"},
    {"w79e82iw44", "f=11,sck=7,sdi=6,sdo=6,gnd=42,20,8,"},
    {"w79e875iw48", "f=11,sck=25,sdi=26,sdo=26,gnd=38,22,17,"},
    // Ours: the STC writers. stc2009dip40 and stc2009p44 (function 0, as
    // vtm2003): y0= and i0= the data port P0.0..P0.7 (written and sampled), y1=
    // port 1 on P3.0..P3.7, y2= port 2's RST, ALE, PSEN and EA, y3= and y4= the
    // address ports on P1 and P2; on the adapter P0.6 takes pin 40. The
    // stc12c5x maps: y0= and i0= port 1 on the chip's P1.0..P1.7, bx= the pins
    // of control lines 0 to 10 (0: line 0 has none); the low list ground and VCC.
    {"stc2009dip40",
     "f=0,y0=39,38,37,36,35,34,33,32,i0=39,38,37,36,35,34,33,32,y1=10,11,12,13,14,15,16,17,y2=9,30,29,31,"
     "y3=1,2,3,4,5,6,7,8,y4=21,22,23,24,25,26,27,28,gnd=20,40,"},
    {"stc2009p44",
     "f=0,y0=39,38,37,36,35,34,40,32,i0=39,38,37,36,35,34,40,32,y1=10,11,12,13,14,15,16,17,y2=9,30,29,31,"
     "y3=1,2,3,4,5,6,7,8,y4=21,22,23,24,25,26,27,28,gnd=20,42,"},
    {"stc12c5xdip20",
     "f=0,y0=22,23,24,25,26,27,28,29,i0=22,23,24,25,26,27,28,29,bx=0,11,12,13,14,15,16,17,18,19,21,gnd=20,30,"},
    {"stc12c5xdip28", "f=0,gnd=20,34,"},
    {"stc12c5xPlcc32", "f=0,gnd=20,36,"},
    // Ours: the STC boot loaders' UART bridge (function 11, as the maker's
    // stc89c52isp40): y0= RST, sdi= the chip's RXD (what the bridge sends),
    // sdo= its TXD (what the bridge receives), lo= P1.0 and P1.1 held low, the
    // low list ground and VCC (VCC alone on the cable, stc_isp, whose pins 1
    // and 3 reach the target's P3.0 and P3.1). Stc12c5aIsp48 is a name the
    // maker's table lacks: the LQFP48 adapter on the DIP40 positions.
    {"stc20pin", "f=11,y0=11,sdi=12,sdo=13,lo=22,23,gnd=20,30,"},
    {"stc_isp", "f=11,sdi=23,sdo=18,gnd=21,"},
    {"Stc12c5aIsp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    // Ours: the STC15F10x and STC89C5x boot loaders on the same bridge, names
    // the maker's table lacks. stc8pin3100: the 8-pin part with its pin 1 at
    // socket pin 17 (VCC 18, ground 20, TXD 22, RXD 23, P3.2 and P3.5 held low
    // on 21 and 24; no RST, no clock). stc89c52isp48: Stc12c5aIsp48's text.
    {"stc8pin3100", "f=11,sdi=23,sdo=22,lo=21,24,gnd=20,18,"},
    {"stc89c52isp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    // Ours: the STC boot loaders' DIP16 and DIP18 places with pin 1 at socket
    // pin 11 (RST 11, RXD 12, TXD 13; P1.0 and P1.1 held low on 24, 25 or 23,
    // 24; ground 18 or 19, VCC 30), and their LQFP48 adapters, names the
    // maker's table lacks: Stc12c5aIsp48's text (the adapter on the DIP40
    // positions).
    {"stc16pin", "f=11,y0=11,sdi=12,sdo=13,lo=24,25,gnd=18,30,"},
    {"stc18pin", "f=11,y0=11,sdi=12,sdo=13,lo=23,24,gnd=19,30,"},
    {"Stc12c2051isp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    {"Stc12c56xxisp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    {"Stc10isp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    {"Stc11isp48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    // Ours: the SH88F's LQFP48 adapter, a name the maker's table lacks; it
    // carries the same signals to the same DIP40 places as Stc12c5aIsp48.
    {"Sh88f48", "f=11,y0=9,sdi=10,sdo=11,lo=1,2,gnd=20,40,pkg=48,"},
    // Ours: the STM32 and STM8 boot loaders on the same bridge (function 11):
    // y0= NRST where the adapter wires it, sdi= the chip's RXD, sdo= its TXD,
    // the low list the supply pin the module switches (none in the 36- and
    // 64-pin adapters), pkg= the adapter. The SWIM maps: y0= NRST, sdi= and
    // sdo= the SWIM line. Names the maker's table lacks.
    {"stm32isp", "f=11,sdi=23,sdo=18,gnd=40,"},
    {"stm32isp36", "f=11,sdi=10,sdo=11,pkg=36,"},
    {"stm32isp48", "f=11,sdi=10,sdo=11,gnd=26,pkg=48,"},
    {"stm32isp64", "f=11,sdi=10,sdo=11,pkg=64,"},
    {"stm32secu", "f=11,sdi=23,sdo=18,gnd=40,"},
    {"stm32secu36", "f=11,sdi=10,sdo=11,pkg=36,"},
    {"stm32secu48", "f=11,sdi=10,sdo=11,gnd=26,pkg=48,"},
    {"stm32secu64", "f=11,sdi=10,sdo=11,pkg=64,"},
    {"stm8isp", "f=11,sdi=23,sdo=18,gnd=40,"},
    {"stm8isp32", "f=11,y0=13,sdi=10,sdo=11,gnd=14,pkg=32,"},
    {"stm8isp48", "f=11,y0=22,sdi=10,sdo=11,gnd=26,pkg=48,"},
    {"stm8isp64", "f=11,y0=22,sdi=10,sdo=11,pkg=64,"},
    {"stm8swim", "f=11,y0=18,sdi=23,sdo=23,gnd=40,"},
    {"stm8swim32", "f=11,y0=13,sdi=10,sdo=10,gnd=14,pkg=32,"},
    {"stm8swim48", "f=11,y0=22,sdi=10,sdo=10,gnd=26,pkg=48,"},
    {"stm8swim64", "f=11,y0=22,sdi=10,sdo=10,pkg=64,"},
    // Ours: the two-wire frame engine of the STK6000 and Megawin placements
    // (function 11, as stk6000_isp): sck= the clock (P3.1, SCL), sdi= and sdo=
    // the data line (P3.0, SDA), the low list VCC and ground. Megawin_icp_x is
    // the cable, whose pins 1 and 9 carry SCL and SDA as stk6000_isp's carry
    // P3.0 and P3.1; stk6000_20pin, Megawin_icp_x and Megawin_icp_28pin are
    // names the maker's table lacks.
    {"stk6000dip40", "f=11,sck=11,sdi=10,sdo=10,gnd=40,20,"},
    {"stk6000_44pin", "f=11,sck=11,sdi=9,sdo=9,gnd=42,20,"},
    {"stk6000_48pin", "f=11,sck=9,sdi=7,sdo=7,gnd=43,19,"},
    {"stk6000_20pin", "f=11,sck=30,sdi=29,sdo=29,gnd=23,16,"},
    {"Megawin_icp_x", "f=11,sck=17,sdi=24,sdo=24,gnd=21,"},
    {"Megawin_icp_40pin", "f=11,sck=30,sdi=29,sdo=29,gnd=40,20,"},
    {"Megawin_icp_44pin", "f=11,sck=31,sdi=30,sdo=30,gnd=42,20,"},
    {"Megawin_icp_48pin", "f=11,sck=32,sdi=31,sdo=31,gnd=43,19,"},
    {"Megawin_icp_28pin", "f=11,sck=27,sdi=26,sdo=26,gnd=34,20,"},
    // Ours: the SyncMOS in-circuit frames (function 11, as stk6000_isp): y0=
    // what control line 1 drives (the data line, where the chip's answer is
    // sampled), y1= line 2 (the clock, the pin polled for ready), sck=, sdi=
    // and sdo= the same; the low list VCC and ground (the board's own ground
    // on the cable, sm39r_59r_icp).
    {"sm39r24pin", "f=11,y0=18,y1=19,sck=19,sdi=18,sdo=18,gnd=26,14,"},
    {"sm39r28pin", "f=11,y0=14,y1=15,sck=15,sdi=14,sdo=14,gnd=30,10,"},
    {"sm39r40pin", "f=11,y0=31,y1=29,sck=29,sdi=31,sdo=31,gnd=40,20,"},
    {"sm39r_59r_icp", "f=11,y0=23,y1=24,sck=24,sdi=23,sdo=23,gnd=21,"},
    {"SM39R4051(DIP20)", "f=11,y0=22,y1=23,sck=23,sdi=22,sdo=22,gnd=30,20,"},
    {"sm59r09a5icp_40pin", "f=11,y0=31,y1=29,sck=29,sdi=31,sdo=31,gnd=40,20,"},
    {"sm59r09a5icp_44pin", "f=11,y0=33,y1=30,sck=30,sdi=33,sdo=33,gnd=42,20,"},
    {"sm59r09a5icp_48pin", "f=11,y0=34,y1=31,sck=31,sdi=34,sdo=34,gnd=43,19,"},
    // Ours, names the maker's table lacks: the SyncMOS in-system start
    // (function 0, as em78p451): y0= port 0 on P0.0..P0.7, y1= what control
    // lines 1 to 6 drive (EA, the strobe on P3.6, none, ALE, PSEN, RST).
    {"sm59r16a2isp", "f=0,y0=39,38,37,36,35,34,33,32,y1=31,16,0,30,29,9,gnd=40,20,"},
    {"sm59d04isp40", "f=0,y0=39,38,37,36,35,34,33,32,y1=31,16,0,30,29,9,gnd=40,20,"},
    // Ours: the Sonix serial writers (function 9, as em78p458): bx= the pins
    // of lines 1 to 5 after the 0 slot (SDI, CLK, none, none, SDO), dir13= and
    // sdo= SDO, the low list VPP and VCC of each row that loads the name, hi=
    // ground. The one-time parts' parallel writers (function 0, as em78p451):
    // y0= D0..D7 on port 0, bx= the pins of port-2 lines 0 to 9 (0: none);
    // sn8p1702a is a name the maker's table lacks.
    {"sn8p2000isp", "f=9,bx=0,19,23,0,0,18,dir13=18,sdo=18,gnd=22,21,"},
    {"sn8p25pin14_16", "f=9,bx=0,21,22,0,0,23,dir13=23,sdo=23,gnd=20,17,hi=24,"},
    {"sn8p2602_12_ps", "f=9,bx=0,17,18,0,0,28,dir13=28,sdo=28,gnd=15,25,hi=16,"},
    {"sn8p2612xpin20", "f=9,bx=0,17,18,0,0,29,dir13=29,sdo=29,gnd=14,25,hi=16,"},
    {"sn8p2613psxPin20", "f=9,bx=0,17,18,0,0,28,dir13=28,sdo=28,gnd=15,25,hi=16,"},
    {"sn8p2604pin28", "f=9,bx=0,12,13,0,0,16,dir13=16,sdo=16,gnd=34,8,25,27,hi=10,28,"},
    {"sn8p2606pin40", "f=9,bx=0,20,21,0,0,2,dir13=2,sdo=2,gnd=1,11,hi=12,"},
    {"sn8p2608pin48", "f=9,bx=0,20,21,0,0,45,dir13=45,sdo=45,gnd=46,9,hi=10,"},
    {"sn8p2722psxPin20", "f=9,bx=0,24,25,0,0,28,dir13=28,sdo=28,gnd=14,30,hi=11,"},
    {"sn8p2711psPin14", "f=9,bx=0,22,23,0,0,26,dir13=26,sdo=26,gnd=17,14,hi=27,"},
    {"sn8p2711xPin16", "f=9,bx=0,23,24,0,0,27,dir13=27,sdo=27,gnd=16,13,hi=28,"},
    {"sn8p2704aksPin28", "f=9,bx=0,25,26,0,0,12,dir13=12,sdo=12,gnd=34,27,hi=13,"},
    {"sn8p27142psPin18", "f=9,bx=0,27,28,0,0,13,dir13=13,sdo=13,gnd=24,23,hi=17,"},
    {"sn8p27143psxPin20", "f=9,bx=0,27,28,0,0,11,dir13=11,sdo=11,gnd=24,23,hi=15,"},
    {"sn8p2714kPin28", "f=9,bx=0,9,10,0,0,14,dir13=14,sdo=14,gnd=32,31,hi=21,"},
    {"sn8p2715psPin32", "f=9,bx=0,9,10,0,0,14,dir13=14,sdo=14,gnd=35,34,hi=24,"},
    {"sn8p2705apsPin32", "f=9,bx=0,35,36,0,0,16,dir13=16,sdo=16,gnd=12,30,hi=20,"},
    {"sn8p2706apPin40", "f=9,bx=0,30,31,0,0,7,dir13=7,sdo=7,gnd=40,22,hi=12,"},
    {"sn8p2708pin48", "f=9,bx=0,15,16,0,0,42,dir13=42,sdo=42,gnd=8,4,hi=21,"},
    {"sn8p1602", "f=0,y0=17,18,19,20,21,22,23,24,bx=0,12,0,13,0,14,0,26,27,28,gnd=15,25,hi=16,"},
    {"sn8p1702", "f=0,y0=12,13,14,15,17,18,19,20,bx=0,22,0,23,0,24,0,25,26,27,gnd=29,21,hi=16,"},
    {"sn8p1702a", "f=0,y0=22,23,24,25,26,27,28,29,bx=0,12,0,14,0,15,0,17,18,19,gnd=13,21,hi=16,"},
    {"sn8p1602pin20", "f=0,y0=17,18,19,20,21,22,23,24,bx=0,11,0,12,0,13,0,26,27,28,gnd=14,25,hi=16,"},
    {"sn8p1604", "f=0,y0=11,12,13,14,15,16,17,18,bx=0,19,0,20,0,21,0,22,23,24,gnd=9,8,hi=10,"},
    // Ours: the Samsung S3 serial tool interface (function 11, as stk6000_isp):
    // y0= what control line 1 drives (SDAT), y1= line 2 (SCLK), y2= line 3
    // (the chip's RESET, where wired), sck= SCLK, sdi= and sdo= SDAT, the low
    // list VPP (TEST), VCC and ground (the board's own ground on the cable,
    // Samsung3isp). Samsung3f44pin carries SDAT to pin 11 of the QFP44
    // adapter and pin 7 of the 44-pin one.
    {"Samsung3isp", "f=11,y0=19,y1=23,y2=20,sck=23,sdi=19,sdo=19,gnd=22,21,"},
    {"Samsung3f8pin", "f=11,y0=22,y1=23,sck=23,sdi=22,sdo=22,gnd=20,24,17,"},
    {"Samsung3f14pin", "f=11,y0=25,y1=26,y2=20,sck=26,sdi=25,sdo=25,gnd=17,27,14,"},
    {"Samsung3f16pin", "f=11,y0=26,y1=27,y2=19,sck=27,sdi=26,sdo=26,gnd=16,28,13,"},
    {"Samsung3f18pin", "f=11,y0=27,y1=28,y2=18,sck=28,sdi=27,sdo=27,gnd=15,29,12,"},
    {"Samsung3f20pin", "f=11,y0=28,y1=29,y2=17,sck=29,sdi=28,sdo=28,gnd=14,30,11,"},
    {"Samsung3f24pin", "f=11,y0=30,y1=31,y2=15,sck=31,sdi=30,sdo=30,gnd=12,32,9,"},
    {"Samsung3f28pin", "f=11,y0=32,y1=33,y2=13,sck=33,sdi=32,sdo=32,gnd=10,34,7,"},
    {"Samsung3f30pin", "f=11,y0=33,y1=34,y2=12,sck=34,sdi=33,sdo=33,gnd=9,35,6,"},
    {"Samsung3f32pin", "f=11,y0=34,y1=35,y2=11,sck=35,sdi=34,sdo=34,gnd=8,36,5,"},
    {"Samsung3f42pin", "f=11,y0=8,y1=9,y2=17,sck=9,sdi=8,sdo=8,gnd=14,10,11,"},
    {"Samsung3f44pin", "f=11,y0=7,11,y1=8,y2=16,sck=8,sdi=7,sdo=11,gnd=13,9,10,"},
    // Ours, names the maker's table lacks: MSP430 JTAG (function 15, as
    // AtIspdip8): y0= to y4= what control lines 1 to 5 drive (TCK, TDI/TCLK,
    // TMS, RST, TEST), rst= RST, sck= TCK, sdi= TDI, sdo= TDO; the low list VCC
    // and VSS of the 20-pin parts from row 11, the cable's VCC line (the board
    // feeds the chip and has its own ground).
    {"Jtag430isp", "f=15,y0=23,y1=19,y2=17,y3=22,y4=20,rst=22,sck=23,sdi=19,sdo=18,gnd=21,"},
    {"JtagMsp430Dip20", "f=15,y0=25,y1=27,y2=26,y3=17,y4=11,rst=17,sck=25,sdi=27,sdo=28,gnd=12,14,"},
    // Ours: the JTAG scan assist (function 15, as AtIspdip8): y0= to y2= what
    // control lines 1 to 3 drive (TCK, TDI, TMS), sck= TCK, sdi= TDI, sdo= TDO,
    // the low list VCC and ground (the cable's VCC line on jtag2, whose board
    // feeds the chip and has its own ground). jtagC8051f32pin is a name the
    // maker's table lacks.
    {"jtag2", "f=15,y0=23,y1=19,y2=17,sck=23,sdi=19,sdo=18,gnd=21,"},
    {"jtag95p44to44", "f=15,y0=15,y1=13,y2=14,sck=15,sdi=13,sdo=28,gnd=19,21,"},
    {"jtag95p44to40", "f=15,y0=15,y1=13,y2=14,sck=15,sdi=13,sdo=27,gnd=19,9,"},
    {"jtagC8051f32pin", "f=15,y0=21,y1=23,y2=22,sck=21,sdi=23,sdo=24,gnd=26,25,"},
    // Ours, as the scan-assist entries above: the M4A5 PLCC44 adapter.
    {"jtagM4a5P44to44", "f=15,y0=11,y1=8,y2=30,sck=11,sdi=8,sdo=33,gnd=20,21,"},
    {"end", ""},
};

namespace {

constexpr int kSearchLimit = 1000;
constexpr size_t kMaxListNumbers = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void LostComma() { ShowMsg("FpgaVer5 lost (,)"); }

struct GpioEntry {
  uint32_t address;
  uint16_t data;
};

// Flash command cycles the programmer replays for parallel flash; rows 5 to 7 are empty.
constexpr GpioEntry kGpioTable[8][9] = {
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x70},
     {0x5555, 0x90}, {0x5555, 0x88}},
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x20},
     {0x5555, 0x90}, {0x5555, 0x88}},
    {{0, 0}, {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {0x555, 0x80}, {0x555, 0x10}, {0x555, 0x70},
     {0x555, 0x40}, {0x555, 0x00}},
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x60},
     {0x5555, 0x90}, {0x5555, 0x70}},
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x60},
     {0x5555, 0x90}, {0x5555, 0x20}},
    {},
    {},
    {},
};

struct SingleKey {
  const char* key;
  size_t slot;
};

// In this order: "mode=" comes after "dir13=" and wins.
constexpr SingleKey kSingles[] = {
    {"dir0=", kSlotDir0}, {"dir1=", kSlotDir1}, {"dir2=", kSlotDir2}, {"dir13=", kSlotDir13},
    {"mode=", kSlotDir13}, {"sck=", kSlotSck},   {"sdi=", kSlotSdi},   {"sdo=", kSlotSdo},
    {"sdi2=", kSlotSdi2}, {"rst=", kSlotRst},   {"type=", kSlotType}, {"pkg=", kSlotPkg},
    {"size=", kSlotSize}, {"rx=", kSlotRx},
};

}  // namespace

std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key) {
  size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  size_t equals = text.find('=', at);
  if (equals == std::string_view::npos) return std::nullopt;
  return text.substr(equals + 1);
}

int ParsePinNumber(std::string_view text) {
  if (text.empty() || !IsDigit(text[0])) return -1;
  bool closed = false;
  for (size_t i = 0; i < 5 && i < text.size(); ++i) {
    if (text[i] == ',' || text[i] == ')') {
      closed = true;
      break;
    }
  }
  if (!closed) {
    LostComma();
    return 0;
  }
  int value = 0;
  for (size_t i = 0; i < 3 && i < text.size() && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  return value;
}

void ParsePinList(PinMapRecord& map, size_t first, std::string_view text, std::string_view key) {
  std::optional<std::string_view> value = FindKeyValue(text, key);
  if (!value || first >= kPinMapSlots) return;
  const size_t room = kPinMapSlots - first;  // a list never runs past the record
  std::string_view p = *value;

  if (!p.empty() && p[0] == '[') {
    p.remove_prefix(1);
    size_t comma = p.find(',');
    if (comma == std::string_view::npos) {
      LostComma();
      return;
    }
    int a = ParsePinNumber(p);
    int b = ParsePinNumber(p.substr(comma + 1));
    if (a < 0 || b < 0) return;
    const int step = a <= b ? 1 : -1;
    const size_t count = size_t(std::abs(a - b)) + 1;
    for (size_t i = 0; i < count && i < room; ++i) map.slot[first + i] = uint8_t(a + step * int(i));
    return;
  }

  for (size_t i = 0; i < kMaxListNumbers && i < room; ++i) {
    int n = ParsePinNumber(p);
    if (n < 0) return;
    map.slot[first + i] = uint8_t(n);
    size_t comma = p.find(',');
    if (comma == std::string_view::npos) return;
    p.remove_prefix(comma + 1);
    if (p.empty() || !IsDigit(p[0])) return;  // the next key begins
  }
}

void ResetPinMap(PinMapRecord& map) {
  map.slot.fill(kEmptySlot);
  map.slot[kSlotType] = map.slot[kSlotPkg] = map.slot[kSlotSize] = map.slot[kSlotRx] = 0;
}

bool ParsePinMap(std::string_view text, PinMapRecord& map) {
  ResetPinMap(map);
  std::optional<std::string_view> function = FindKeyValue(text, "f=");
  if (!function) {
    map.FunctionNumber = 0;
    return false;
  }
  map.FunctionNumber = int16_t(ParsePinNumber(*function));

  const char* rows[] = {"y0=", "y1=", "y2=", "y3=", "y4=", "y5="};
  for (size_t r = 0; r < 6; ++r) ParsePinList(map, kSlotY0 + 8 * r, text, rows[r]);
  ParsePinList(map, kSlotBx, text, "bx=");
  ParsePinList(map, kSlotLow, text, "gnd=");
  ParsePinList(map, kSlotLow, text, "lo=");
  ParsePinList(map, kSlotHigh, text, "hi=");

  for (const SingleKey& single : kSingles) {
    std::optional<std::string_view> value = FindKeyValue(text, single.key);
    if (!value) continue;
    int n = ParsePinNumber(*value);
    if (n >= 0) map.slot[single.slot] = uint8_t(n);
  }

  // The input rows start as copies of the output rows; i3 has no key of its own.
  for (size_t r = 0; r < 4; ++r) {
    for (size_t j = 0; j < 8; ++j) map.slot[kSlotI0 + 8 * r + j] = map.slot[kSlotY0 + 8 * r + j];
  }
  for (size_t j = 0; j < 8; ++j) map.slot[kSlotI13 + j] = map.slot[kSlotY0 + 40 + j];
  ParsePinList(map, kSlotI0, text, "i0=");
  ParsePinList(map, kSlotI0 + 8, text, "i1=");
  ParsePinList(map, kSlotI0 + 16, text, "i2=");
  ParsePinList(map, kSlotI13, text, "i13=");
  return true;
}

std::array<uint8_t, kPinMapBytes> PinMapBlocks(const PinMapRecord& map) {
  std::array<uint8_t, kPinMapBytes> bytes{};
  size_t n = 0;
  auto copy = [&](size_t from, size_t to) {
    for (size_t s = from; s < to; ++s) bytes[n++] = map.slot[s];
  };
  bytes[n++] = uint8_t(uint16_t(map.FunctionNumber) >> 8);
  bytes[n++] = uint8_t(map.FunctionNumber & 0xFF);
  copy(kSlotY0, kSlotBx);      // y0..y5
  copy(kSlotDir0, kSlotI0);    // dir0, dir1, dir2, dir13, sck, sdi, sdi2, rst, sdo
  copy(kSlotBx, kSlotDir0);    // bx
  copy(kSlotI0, kSlotLow);     // i0, i1, i2, i3, i13
  copy(kSlotLow, kPinMapSlots);  // low, high, type, pkg, size, rx
  return bytes;
}

void LoadPinMap(std::string_view text) {
  if (FirmwareMajor() < '5') return;
  if (!ParsePinMap(text, PinMap)) {
    LogLine("Load FpgaVer5 error!");
    return;
  }
  // Each block starts a bulk write of its own.
  const auto bytes = PinMapBlocks(PinMap);
  size_t offset = 0;
  for (uint8_t k = 1; k <= 3; ++k) {
    FlushCommands();
    PutCmd4(0x0E, 0x2D, k, 0x00);
    for (size_t i = 0; i < kPinMapBlockSize[k - 1]; ++i) PutCmd1(bytes[offset + i]);
    offset += kPinMapBlockSize[k - 1];
  }
  FlushCommands();

  std::optional<std::string_view> gpio = FindKeyValue(text, "gpio=");
  if (gpio) InitVtmGpioBuf(ParsePinNumber(*gpio));
}

void InitVtmGpioBuf(int row) {
  if (row < 0 || row >= 8) {
    ShowMsg("InitVtmGpioBuf over range!");
    return;
  }
  WriteRegister(0x02, 0x02);
  WriteRegister(0x02, 0x83);
  WriteRegister(0x02, 0x84);
  FlushCommands();
  for (uint8_t j = 0; j < 9; ++j) {
    const GpioEntry& e = kGpioTable[row][j];
    WriteRegister(0x03, uint8_t(e.data & 0xFF));
    WriteRegister(0x04, uint8_t(e.data >> 8));
    WriteRegister(0x05, uint8_t(e.address & 0xFF));
    WriteRegister(0x06, uint8_t((e.address >> 8) & 0xFF));
    WriteRegister(0x07, uint8_t((e.address >> 16) & 0xFF));
    PutCmd3(0x4F, 0x1A, j);
  }
  for (uint8_t r = 0x03; r <= 0x07; ++r) WriteRegister(r, 0);
  FlushCommands();
}

const FpgaStringEntry* FindFpgaString(std::string_view name) {
  for (int i = 0; i < kSearchLimit && std::string_view(fpgaString[i].name) != "end"; ++i) {
    if (name == fpgaString[i].name) return &fpgaString[i];
  }
  return nullptr;
}

int SelectPinMap(const std::string& name) {
  const std::string cut = name.substr(0, name.find('.'));
  if (const FpgaStringEntry* entry = FindFpgaString(cut)) {
    LoadPinMap(entry->text);
    return 1;
  }
  MessageBeep(kBeepError);
  ShowMsg("Не могу найти в fpgaString из " + cut);
  LoadPinMap(fpgaString[0].text);
  return 0;
}
