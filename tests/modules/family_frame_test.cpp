// The family frame: bad device lines refused at selection across the built
// families with nothing sent, the entry's rules, the row shift by programmer
// model, the describe of word buffers, data areas, grids and ground pins, and
// the key tables of every module.
#include "modules/family_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "families/family_table.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/memory/memory_session.h"

namespace {

using Writes = std::vector<std::vector<uint8_t>>;
// What SelectFamily itself sends on firmware 5 and later, before any module runs.
const Writes kSelectionParameter = {{0x0E, 0x10, 0x00, 0x00}};

// Every kind of value a module cannot serve, in the families built so far:
// each is refused at selection with its message, and nothing of the chip's
// set-up reaches the programmer.
TEST(FamilyFrame, BadDeviceLinesAreRefusedAtSelectionWithNothingSent) {
  const struct {
    const char* tail;
    const char* refusal;  // after "Эта ИМС не поддерживается: "
  } cases[] = {
      // missing size
      {"AT24RF 1", "нет len="},
      {"AT25SPI 1 pag=32 dly=5 vcc=5000", "нет len="},
      {"AK64SCI 1 dly=10 vcc=5000", "нет len="},
      {"M6M80021 1", "нет len="},
      {"BR90 1 len=0 dly=10 vcc=5000", "len=0 (1..2049)"},
      {"AK64SCI 1 len=4096 dly=10 vcc=5000", "len=4096 (1..2049)"},
      {"M6M80021 1 len=300", "len=300 (1..256)"},
      {"BR90 1 len=600 dly=10 vcc=5000", "len=600 (нет формы адреса)"},
      {"AK64SCI 1 len=255 dly=10", "нет vcc="},
      {"X5045 3", "вариант 3"},
      {"M6M80021 3 len=64", "вариант 3"},
      {"SST25VF010A 1 vcc=3300 len=0", "len=0 (1..16777216)"},
      // zero delay
      {"P24 2 dly=0", "dly=0 (1..1000)"},
      {"YMC54XX 5 dly=0", "dly=0 (1..1000)"},
      {"AT49F 3 era=0", "era=0 (1..100)"},
      {"ACTRANS25 1 len=65536 pag=256 dly=0 era=100 vcc=3300", "dly=0 (1..1000)"},
      {"AT26DF 1 len=65536 pag=0 dly=5 era=100 vcc=3300", "pag=0 (1..256)"},
      // supplies the link cannot encode, and ones no chip of the family takes
      {"AMD29f040 5 vcc=-100", "vcc=-100 (1800..5500)"},
      {"AT25SPI 1 len=1024 pag=32 dly=5 vcc=-100", "vcc=-100 (1800..5500)"},
      {"V29C51004 5 vcc=33000", "vcc=33000 (1800..5500)"},
      {"SST25VF010A 1 len=65536 vcc=33000", "vcc=33000 (1800..5500)"},
      {"SST25B 1 len=65536 era=50", "нет vcc="},
      // pin keys naming the chip's ground or VCC
      {"AT49F 3 tmp=20", "tmp=20 (земля)"},
      {"AT49F 3 tmp=36", "tmp=36 (питание)"},
      {"P29F 8 tmp=20", "tmp=20 (0..5)"},
      // variants past the table
      {"P27 22", "вариант 22"},
      {"P57C71 3", "вариант 3"},
      {"P24 13", "вариант 13"},
      {"YMC54XX 13", "вариант 13"},
      {"AT24RF 2 len=1024", "вариант 2"},
      {"MX29F 4", "вариант 4"},
      {"SST29XF 10", "вариант 10"},
      {"SST25B 4 len=65536 era=50 vcc=3300", "вариант 4"},
      {"AT89X8252 4", "вариант 4"},
      {"AT89X8252 0 #1E 72 00 00", "вариант 0"},
      // a grid set the module has not got
      {"P27 13 cfg=1", "cfg=1 (0..0)"},
      // PIC12F6XX: no program size, sizes past the buffer areas, a package or
      // group it has not got, no or a zero programming delay, a row past the table
      {"PIC12F6XX 1 ee=128 dly=3 pkg=8 cfg=1", "нет fla="},
      {"PIC12F6XX 1 fla=8192 ee=256 dly=3 pkg=14 cfg=2", "fla=8192 (1..8191)"},
      {"PIC12F6XX 1 fla=2047 ee=512 dly=3 pkg=14 cfg=2", "ee=512 (1..256)"},
      {"PIC12F6XX 1 fla=2047 ee=0 dly=3 pkg=14 cfg=2", "ee=0 (1..256)"},
      {"PIC12F6XX 1 fla=2047 ee=256 dly=3 pkg=16 cfg=2", "pkg=16 (нет такого корпуса)"},
      {"PIC12F6XX 1 fla=2047 ee=256 dly=3 cfg=2", "нет pkg="},
      {"PIC12F6XX 1 fla=2047 ee=256 dly=3 pkg=14 cfg=4", "cfg=4 (0..3)"},
      {"PIC12F6XX 1 fla=2047 ee=256 pkg=14 cfg=2", "нет dly="},
      {"PIC12F6XX 1 fla=2047 ee=256 dly=0 pkg=14 cfg=2", "dly=0 (1..100)"},
      {"PIC12F6XX 1 fla=2047 ee=256 dly=3 pkg=14 cfg=2 cfs=4", "cfs=4 (1..3)"},
      {"PIC12F6XX 9 fla=2047 ee=256 dly=3 pkg=14 cfg=2", "вариант 9"},
      {"PIC12F6XX 0 fla=2047 ee=256 dly=3 pkg=14 cfg=2", "вариант 0"},
      // PIC12F, PIC16F630, P16F628A: no program size, one past the buffer, a
      // package the unit has not got, a supply above the chip's
      {"PIC12F 1 ee=128 dly=3 pkg=8 cfg=0", "нет fla="},
      {"PIC12F 1 fla=8193 ee=128 dly=3 pkg=8 cfg=0", "fla=8193 (1..8192)"},
      {"PIC12F 1 fla=1024 ee=128 dly=3 pkg=8 cfg=1", "cfg=1 (0..0)"},
      {"PIC12F 1 fla=1024 ee=128 dly=3 pkg=8 cfg=0 vcc=6000", "vcc=6000 (0..5500)"},
      {"PIC16F630 1 fla=1024 ee=128 dly=3 pkg=8 cfg=0", "pkg=8 (нет такого корпуса)"},
      {"PIC16F630 1 fla=1024 ee=128 pkg=14 cfg=0", "нет dly="},
      {"P16F628A 1 fla=2048 ee=128 dly=8 pkg=20 cfg=0", "pkg=20 (нет такого корпуса)"},
      {"P16F628A 1 ee=128 dly=8 pkg=18 cfg=0", "нет fla="},
      // Baseline flash PICs: no size (every loop would be empty), a size past
      // the largest part, a package the unit has not got, a row the table lacks
      {"PIC16F5XX 1 pkg=8 cfg=2", "нет fla="},
      {"PIC16F5XX 1 fla=4096 pkg=8 cfg=2", "fla=4096 (1..2048)"},
      {"PIC16F5XX 1 fla=512 pkg=16 cfg=2", "pkg=16 (нет такого корпуса)"},
      {"PIC16F5XX 1 fla=512 pkg=8 cfg=5", "cfg=5 (0..4)"},
      {"P12F508 6 cfg=0", "вариант 6"},
      {"P12F508 1 cfg=3", "cfg=3 (0..2)"},
      {"P10F200 2 cfg=0", "нет len="},
      {"P10F200 1 len=512 isp=2", "isp=2 (0..1)"},
      {"P10F200 4 len=512", "вариант 4"},
      {"PIC16F5X 1 pkg=18 cfg=0", "нет fla="},
      {"PIC16F5X 1 fla=512 pkg=28 cfg=0", "pkg=28 (нет такого корпуса)"},
      {"PIC16F5X 2 fla=512 pkg=18 cfg=0", "вариант 2"},
      // 14-bit PICs with the supply first: no size, no package nor cable, a grid
      // group or second word the module has not got, the row that names no chip
      {"PIC1687XA 8 ee=256 dly=2 pkg=40 cfg=1", "нет fla="},
      {"PIC1687XA 8 fla=8192 ee=256 dly=2 cfg=1", "pkg=0 (нет такого корпуса)"},
      {"PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=9", "cfg=9 (0..8)"},
      {"PIC16FEE 8 fla=8192 ee=256 pkg=40 cfg=0", "нет dly="},
      {"PIC16FEE 8 fla=8192 ee=256 dly=8 pkg=20 cfg=0", "pkg=20 (нет такого корпуса)"},
      {"PIC16F 4 pkg=28 cfg=2", "нет fla="},
      {"PIC16F 6 fla=2048 pkg=28 cfg=2", "вариант 6"},
      {"PIC16F 4 fla=4096 pkg=28 cf2=2 cfg=7", "cf2=2 (0..1)"},
      {"P16F7X 6", "вариант 6"},
      {"P16F7X 9", "вариант 9"},
      // EPROM and OTP PICs: no size (every loop would be empty), a size past
      // the largest part, a package or group the unit has not got, a row the
      // table lacks (P16C505's rows 2 to 10 name no chip)
      {"P16CXXX 8 pkg=18 cfg=0", "нет fla="},
      {"P16CXXX 8 fla=16384 pkg=18 cfg=0", "fla=16384 (1..8192)"},
      {"P16CXXX 8 fla=1024 pkg=14 cfg=0", "pkg=14 (нет такого корпуса)"},
      {"P16CXXX 8 fla=1024 cfg=0", "нет pkg="},
      {"P16CXXX 8 fla=1024 pkg=18 cfg=5", "cfg=5 (0..4)"},
      {"P16CXXX 17 fla=1024 pkg=18 cfg=0", "вариант 17"},
      {"P16C61 17", "вариант 17"},
      {"P16C61 0", "вариант 0"},
      {"P16C61 8 cfg=1", "cfg=1 (0..0)"},
      {"P16C505 2 cfg=0", "вариант 2"},
      {"P16C505 10 cfg=0", "вариант 10"},
      {"P16C505 12 cfg=0", "вариант 12"},
      {"P12C508 3 cfg=0", "вариант 3"},
      // EPROM PICs in parallel mode: a row the table lacks, levels outside the
      // program-mode windows, a group the units have not got; P17C4X without a
      // size, a package it cannot place, a contact mask past its table
      {"P16C54 4 cfg=0", "вариант 4"},
      {"P16C54 1 vpp=12500 cfg=0", "vpp=12500 (12750..13250)"},
      {"P16C54 1 vcc=4400 cfg=0", "vcc=4400 (4750..5250)"},
      {"P16C57 3 cfg=0", "вариант 3"},
      {"P16C57 1 cfg=1", "cfg=1 (0..0)"},
      {"P17C4X 0 pm=2 pkg=40 cfg=0", "нет fla="},
      {"P17C4X 0 fla=2048 pm=2 pkg=41 cfg=0", "pkg=41 (нет такого корпуса)"},
      {"P17C4X 0 fla=2048 pm=2 cfg=0", "нет pkg="},
      {"P17C4X 0 fla=2048 pm=9 pkg=40 cfg=0", "pm=9 (0..8)"},
      {"P17C4X 1 fla=2048 pm=2 pkg=40 cfg=0", "вариант 1"},
      // EM78 OTP parts: a row the table lacks, a row that routes no supply
      // (EM78P451AQ), a grid group the module has not got, a size of no words
      {"EMC78P458 3 len=1024 cfg=0", "вариант 3"},
      {"EMC78P458 1 len=0 cfg=0", "len=0 (1..4096)"},
      {"EMC78P458 1 len=8192 cfg=0", "len=8192 (1..4096)"},
      {"EMC78P447 5 cfg=0", "вариант 5"},
      {"EMC78P156E 8 cfg=0", "вариант 8"},
      {"EMC78P153 1 cfg=1", "cfg=1 (0..0)"},
      {"EMC78P451 2 cfg=0", "вариант 2"},
      // MDT10P, MDT2000, CR80P: the empty and placeholder rows, a size past the
      // row's chip, a group the unit has not got
      {"MDT10P7X 8 cfg=0", "вариант 8"},
      {"MDT10P7X 9 cfg=0", "вариант 9"},
      {"MDT10P7X 10 cfg=0", "вариант 10"},
      {"MDT10P7X 5 len=1024 cfg=1", "len=1024 (больше ИМС)"},
      {"MDT10P7X 1 cfg=7", "cfg=7 (0..6)"},
      {"MDT10P8PIN 2 cfg=1", "вариант 2"},
      {"MDT10P8PIN 1 cfg=2", "cfg=2 (0..1)"},
      {"MDT2000 6 cfg=0", "вариант 6"},
      {"MDT2051 2 cfg=0", "вариант 2"},
      {"CR80PX00 4 cfg=0", "вариант 4"},
      {"CR80PX00 1 cfg=1", "cfg=1 (0..0)"},
      // Holtek OTP: no size, a size whose image length 16 bits cannot carry,
      // no ground, ground on the chip's supply or programming pin, no row
      {"HTOTP 1 gnd=10 vcc=5000 cfg=0", "нет fla="},
      {"HTOTP 1 fla=32766 gnd=10 cfg=0", "fla=32766 (1..32765)"},
      {"HTOTP 1 fla=1024 vcc=5000 cfg=0", "нет gnd="},
      {"HTOTP 1 fla=1024 gnd=32 cfg=0", "gnd=32 (питание ИМС)"},
      {"HTOTP 2 fla=1024 gnd=12 cfg=0", "gnd=12 (питание ИМС)"},
      {"HTOTP 3 fla=1024 gnd=10 cfg=0", "вариант 3"},
      // PIC18: no program size, a write buffer the chip cannot have, no hold,
      // sizes past the ID area, a package or mask index the module has not got
      {"P18F4XXX 1 ee=256 dly=1 pkg=40 wbs=32", "нет fla="},
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40 wbs=33", "wbs=33 (Ошиб.размера буф.записи)"},
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=40", "нет wbs="},
      {"P18F4XXX 1 fla=2097152 ee=256 dly=1 pkg=40 wbs=32", "ee=256 (за областью ID)"},
      {"P18F4XXX 1 fla=32768 ee=256 dly=1 pkg=41 wbs=32", "pkg=41 (нет такого корпуса)"},
      {"P18FXX2 1 fla=32768 ee=256 pkg=40", "нет dly="},
      {"P18FXX2 1 fla=32768 ee=512 dly=10 pkg=40", "ee=512 (1..256)"},
      {"P18FXX2 2 fla=32768 ee=256 dly=10 pkg=40", "вариант 2"},
      {"P18CXXX 1 fla=32768 dly=0 pkg=40", "dly=0 (1..255)"},
      {"P18CXXX 1 fla=32768 dly=1 pkg=45", "pkg=45 (нет такого корпуса)"},
      {"P18CXXX 1 fla=32768 dly=1 pkg=40 pm=9", "pm=9 (0..8)"},
      // PIC16F_NEW and PIC16F_NEW2: no program size, one past the image, a package,
      // group or delay they have not got, a supply the link cannot set
      {"PIC16F_NEW 8 ee=256 pkg=40 cfg=0", "нет fla="},
      {"PIC16F_NEW 8 fla=16384 ee=256 pkg=40 cfg=0", "fla=16384 (1..16383)"},
      {"PIC16F_NEW 8 fla=8191 pkg=46 cfg=0", "pkg=46 (нет такого корпуса)"},
      {"PIC16F_NEW 8 fla=8191 pkg=40 cfg=4", "cfg=4 (0..3)"},
      {"PIC16F_NEW 8 fla=8191 dly=0 pkg=40 cfg=0", "dly=0 (1..100)"},
      {"PIC16F_NEW2 1 ee=256 dly=5 pkg=18 cfg=3", "нет fla="},
      {"PIC16F_NEW2 1 fla=2047 pkg=18 cfg=3", "нет dly="},
      {"PIC16F_NEW2 1 fla=2047 dly=5 pkg=18 cfg=4", "cfg=4 (0..3)"},
      {"PIC16F_NEW2 1 fla=2047 dly=5 pkg=18 cfg=3 vcc=6000", "vcc=6000 (0..5500)"},
      // dsPIC30F: no size (every loop would be empty), part rows or blocks, no
      // package nor cable, a grid group, supply or variant the module has not got
      {"PIC30F 1 ee=1024 pkg=40 cfg=0", "нет fla="},
      {"PIC30F 1 fla=4100 pkg=28 cfg=0", "fla=4100 (не кратно строке)"},
      {"PIC30F 1 fla=4096 ee=1000 pkg=28 cfg=0", "ee=1000 (не кратно строке)"},
      {"PIC30F 1 fla=4096 ee=8192 pkg=28 cfg=0", "ee=8192 (1..4096)"},
      {"PIC30F 1 fla=4096 cfg=0", "pkg=0 (нет такого корпуса)"},
      {"PIC30F 1 fla=4096 pkg=41 cfg=0", "pkg=41 (нет такого корпуса)"},
      {"PIC30F 1 fla=4096 pkg=40 cfg=4", "cfg=4 (0..3)"},
      {"PIC30F 1 fla=4096 pkg=40 vcc=3300", "vcc=3300 (4500..5500)"},
      {"PIC30F 1 fla=4096 pkg=18", "pkg=18 (нет такого корпуса)"},
      {"PIC30F 2 fla=4096 pkg=40", "вариант 2"},
      // DataFlash: size, page, package and grid that the chip or the buffer cannot serve
      {"AT45DB 1 pag=264 sec=8 pkg=8", "нет len="},
      {"AT45DB 1 len=0 sec=8 pkg=8", "len=0 (1..33554305)"},
      {"AT45DB 1 len=40000000 sec=8 pkg=8", "len=40000000 (1..33554305)"},
      {"AT45DB 1 len=540000 sec=8 pkg=8", "len=540000 (не кратно pag=)"},
      {"AT45DB 1 len=16896000 sec=8 pkg=8", "len=16896000 (больше адресов ИМС)"},
      {"AT45DB 1 len=540672 pag=300 sec=8 pkg=8", "pag=300 (264, 528, 1056)"},
      {"AT45DB_P512 1 len=540672 pag=264 sec=8 pkg=8", "pag=264 (256, 512, 1024)"},
      {"AT45DB_P512 1 len=524288 sec=8 pkg=8", "нет pag="},
      {"AT45DB 1 len=540672 pkg=8", "нет sec="},
      {"AT45DBXXXB 1 len=540672 pag=264", "нет pkg="},
      {"AT45DB 1 len=540672 sec=8 pkg=4", "pkg=4 (в панели только 8)"},
      {"AT45DB 1 len=540672 sec=4 pkg=8 cfg=1", "cfg=1 (больше sec=)"},
      {"AT45DB 1 len=540672 sec=64 pkg=8 cfg=4", "cfg=4 (0..3)"},
      // page-write EEPROMs and RAMs: size and page of the HN58C256A, supplies, variants
      {"HN58C256A 2 len=32768", "нет sec="},
      {"HN58C256A 2 sec=64", "нет len="},
      {"HN58C256A 2 len=32768 sec=0", "sec=0 (1..256)"},
      {"HN58C256A 2 len=0 sec=64", "len=0 (1..32768)"},
      {"HN58C256A 2 len=32768 sec=48", "sec=48 (не степень 2)"},
      {"HN58C256A 2 len=24576 sec=64", "len=24576 (не степень 2)"},
      {"HN58C256A 2 len=32 sec=64", "sec=64 (больше len=)"},
      {"HN58C256A 1 len=32768 sec=64", "вариант 1"},
      {"AT28C256 2 vcc=2000", "vcc=2000 (2500..5500)"},
      {"AT28C256 3", "вариант 3"},
      {"AT28CX 10", "вариант 10"},
      {"DSRAM 9", "вариант 9"},
      // page-write flash
      {"AT29CX 8", "вариант 8"},
      {"AT29CX 4 vcc=2000", "vcc=2000 (2500..5500)"},
      {"AT29C256 2", "вариант 2"},
      {"SST29EE 8", "вариант 8"},
      {"SST28VF040 7", "вариант 7"},
      {"PI28F 8", "вариант 8"},
      {"PI28F 16", "вариант 16"},
      {"PI28F 5 vcc=6000", "vcc=6000 (1800..5500)"},
      {"PI28F001 5", "вариант 5"},
      // firmware-hub flash: the empty rows, an erase form or wait outside its range
      {"I82802 5", "вариант 5"},
      {"I82802 11", "вариант 11"},
      {"SST49LF008 5", "вариант 5"},
      {"SST49LF008 1 sec=2", "sec=2 (0..1)"},
      {"SST49LF008 1 ems=5000", "ems=5000 (0..1000)"},
      // sector-map flash: no or a zero erase delay, a size or layout the row has not got
      {"P29F640 2 mem=5 vcc=3300", "нет dly="},
      {"P29F640 2 mem=5 dly=0 vcc=3300", "dly=0 (1..10000)"},
      {"P29F640 2 mem=0 dly=100", "mem=0 (нет такого размера)"},
      {"P29F640 6 mem=4 dly=100", "mem=4 (нет такого размера)"},
      {"P29F640 2 mem=5 cfg=16 dly=100", "cfg=16 (0..15)"},
      {"P29F640 15 mem=5 dly=100", "вариант 15"},
      {"P29F322X 7 mem=0 dly=100 vcc=5000", "mem=0 (нет такого размера)"},
      {"P29F322X 7 mem=3 dly=100", "нет vcc="},
      {"P29F322X 14 mem=5 dly=100 vcc=3300", "вариант 14"},
      // page-mode and block-erase flash: no erase delay, a size the row has not
      // got, no supply, an adapter pkg= that loads nothing
      {"MX29X161X 1 mem=5 vcc=5000", "нет dly="},
      {"MX29X161X 1 mem=5 dly=0 vcc=5000", "dly=0 (1..100000)"},
      {"MX29X161X 1 mem=6 dly=17000 vcc=5000", "mem=6 (нет такого размера)"},
      {"MX29X161X 1 mem=5 dly=17000", "нет vcc="},
      {"MX29F1615 2 mem=0 vcc=5000", "mem=0 (нет такого размера)"},
      {"MX29F1615 3 mem=5 vcc=5000", "вариант 3"},
      {"F640 1 mem=5 vcc=3300", "нет dly="},
      {"F640 1 mem=5 dly=0 vcc=3300", "dly=0 (1..1000)"},
      {"F640 5 mem=5 dly=24 vcc=5000", "mem=5 (нет такого размера)"},
      {"F640 9 mem=1 dly=24 vcc=5000", "вариант 9"},
      {"HN29AND 1 pkg=4800 we0=71 dly=50", "pkg=4800 (нет такого адаптера)"},
      {"HN29AND 1 we0=71 dly=50", "нет pkg="},
      {"HN29AND 1 pkg=4802 we0=71 dly=0", "dly=0 (1..10000)"},
      {"TESTRAM 0", "вариант 0"},
      // address-register EPROMs, EEPROMs and page flash: a size the row has
      // not got, no supply, page or erase time
      {"W27C4096 2 vcc=5000", "нет mem="},
      {"W27C4096 3 mem=3 vcc=5000", "mem=3 (нет такого размера)"},
      {"W27C4096 2 mem=3", "нет vcc="},
      {"W27C4096 6 mem=4 vcc=5000", "вариант 6"},
      {"I27CX 6 mem=5 vcc=5000", "mem=5 (нет такого размера)"},
      {"W27C512X 1 mem=2 vcc=5000", "mem=2 (нет такого размера)"},
      {"X28HC256 2 pag=64", "нет len="},
      {"X28HC256 2 len=32768", "нет pag="},
      {"X28HC256 2 len=32768 pag=0", "pag=0 (1..256)"},
      {"X28HC256 2 len=1000 pag=64", "len=1000 (не кратно 64)"},
      {"HN58C1001 7 len=131072", "вариант 7"},
      {"W29C_V3 2 mem=3 dly=50 vcc=5000", "нет sec="},
      {"W29C_V3 2 mem=3 sec=256 dly=0 vcc=5000", "dly=0 (1..60000)"},
      {"W29C_V3 2 mem=0 sec=256 dly=50 vcc=5000", "mem=0 (нет такого размера)"},
      // AVR serial programming: sizes and pages that do not tile, a socket
      // placement without a configuration, a speed step past the slowest
      {"ATMEGA_ALL_ISP 1 cfg=7", "нет len="},
      {"ATMEGA_ALL_ISP 1 len=1025", "len=1025 (нечётный)"},
      {"ATMEGA48ISP 1 len=8192 fps=100", "fps=100 (не делит len=)"},
      {"ATMEGA_ALL_ISP 1 len=1024 ee=64 eps=3", "eps=3 (не делит ee=)"},
      {"ATMEGA_ALL_ISP 2 len=8192 pkg=40", "pkg=40 (корпус)"},
      {"ATMEGA_ALL_ISP 1 len=8192 cfg=18", "cfg=18 (0..17)"},
      {"ATMEGA_ALL_ISP 1 len=1024 s53=10", "s53=10 (0..9)"},
      {"ATMEGA_ALL_ISP 4 len=1024", "вариант 4"},
      // AVR serial programming variants: no page for a write that has pages
      // only (it would not advance), a page for a write that is byte-wise only,
      // a socket without a configuration, sets past the tables, the ATtiny26
      // outside the socket
      {"ATMEGAISP 1 len=8192 ee=512", "нет fps="},
      {"ATMEGA163ISP 4 len=16384 ee=512", "нет fps="},
      {"ATMEGAISP 0 len=8192 fps=64", "вариант 0"},
      {"ATMEGA163ISP 5 len=8192 fps=64", "вариант 5"},
      {"ATMEGAISP 1 len=8192 fps=64 cfg=3", "cfg=3 (0..2)"},
      {"AT90ISP 1 len=8192 fps=64", "fps=64 (0..0)"},
      {"AT90ISP 2 len=8192 pkg=8", "pkg=8 (корпус)"},
      {"AT90ISP 1 len=8192 cfg=3", "cfg=3 (0..2)"},
      {"ATTINY2 1", "нет pkg="},
      {"ATTINY2 1 pkg=8", "pkg=8 (20..20)"},
      {"ATTINY2 2 pkg=20", "вариант 2"},
      // AVR high-voltage parallel: rows past the table, packages it cannot place,
      // sizes and pages that do not tile, sets and counts past their tables
      {"ATMEGA_ALL 0 pkg=28", "вариант 0"},
      {"ATMEGA48 4 pkg=28", "вариант 4"},
      {"ATMEGA_ALL 1 pkg=20", "pkg=20 (корпус)"},
      {"ATMEGA_ALL 1 pkg=7", "pkg=7 (корпус)"},
      {"ATMEGA_ALL 2 len=8191", "len=8191 (нечётный)"},
      {"ATMEGA_ALL 2 fps=100", "fps=100 (не делит len=)"},
      {"ATMEGA_ALL 2 ee=512 eps=3", "eps=3 (не делит ee=)"},
      {"ATMEGA_ALL 2 cfg=15", "cfg=15 (0..14)"},
      {"ATMEGA_ALL 2 cal=5", "cal=5 (0..4)"},
      {"ATMEGA_ALL 2 osc=3", "osc=3 (0..2)"},
      // the older AVR high-voltage parallel modules
      {"ATMEGAX 8 pkg=28", "вариант 8"},
      {"ATMEGAX 2", "pkg=0 (корпус)"},
      {"ATMEGAX 1 pkg=28 cfg=3", "cfg=3 (0..2)"},
      {"ATMEGAX 1 pkg=28 vcc=3300", "vcc=3300 (4500..5500)"},
      {"ATMEGAX 1 pkg=28 fps=100", "fps=100 (не делит len=)"},
      {"ATMEGA163 2", "вариант 2"},
      {"ATMEGA163 3 cfg=1", "cfg=1 (0..0)"},
      {"ATMEGA162 3", "вариант 3"},
      {"ATMEGA161 4", "вариант 4"},
      {"ATMEGA161 1 cfg=1", "cfg=1 (0..0)"},
      // serial EEPROMs clocked pin by pin
      {"P93 10", "вариант 10"},
      {"P93X16 6", "вариант 6"},
      {"P93C853 10", "вариант 10"},
      {"P93C853X16 7", "вариант 7"},
      {"ST93S 4", "вариант 4"},
      {"ST93S 1 wrt=0", "wrt=0 (1..1000)"},
      {"ST93S 1 vcc=9000", "vcc=9000 (2500..5500)"},
      {"P24C853 13", "вариант 13"},
      {"X24C00 2", "вариант 2"},
      {"P93 1 cfg=1", "cfg=1 (0..0)"},
      {"AT89X8252 1 cfg=1", "cfg=1 (0..0)"},
      // parallel AT89: rows past the tables, the sized part without its size
      {"AT89S5X 4", "вариант 4"},
      {"AT89S5X 1 cfg=1", "cfg=1 (0..0)"},
      {"P89C51 10", "вариант 10"},
      {"P89C51 0 #1E 51 00 00", "вариант 0"},
      {"AT89S8253 2 #1E 73 00 00", "вариант 2"},
      {"P89C5WD 0", "нет fla="},
      {"P89C5WD 0 fla=65536", "fla=65536 (256..32768)"},
      {"P89C5WD 0 fla=4096 otp=2", "otp=2 (0..1)"},
      // page-programmed 89C51RA2..RD2: rows past the tables (the 32 KB module
      // has no RD2), a grid set they have not got
      {"T89C51RD2 5", "вариант 5"},
      {"T89C51RD2 0", "вариант 0"},
      {"AT89C51RD2 5", "вариант 5"},
      {"AT89C51RD2 1 cfg=1", "cfg=1 (0..0)"},
      {"T89C51RC2 4", "вариант 4"},
      {"T89C51RC2 3 cfg=2", "cfg=2 (0..0)"},
      // Philips flash 8051s by the byte method: rows past the tables, a grid set
      // they have not got, a supply the parts cannot take
      {"PHI89RX2 5", "вариант 5"},
      {"PHI89RX2 0", "вариант 0"},
      {"PHI89RX2 1 cfg=1", "cfg=1 (0..0)"},
      {"P89C51RX2XX 5", "вариант 5"},
      {"P89C51RX2XX 2 vcc=3300", "vcc=3300 (4500..5500)"},
      {"PHI89C51 13", "вариант 13"},
      {"PHI89NEW 17", "вариант 17"},
      {"PHI89NEW 16 cfg=1", "cfg=1 (0..0)"},
      // Atmel 8051s by serial instructions: no size, a size of part pages, a
      // supply the chip cannot take, a model whose engine lacks the line commands
      {"AT89S52ISP 1", "нет len="},
      {"AT89S8252ISP 2", "нет len="},
      {"AT89S52ISP 3 len=8192", "вариант 3"},
      {"AT89S52ISP 1 len=8000", "len=8000 (не кратно 256)"},
      {"AT89S8252ISP 1 len=0", "len=0 (1..65536)"},
      {"AT89S8253ISP 2 len=12000", "len=12000 (не кратно 64)"},
      {"AT89S8253ISP 1 len=12288 vcc=2000", "vcc=2000 (2700..5500)"},
      {"AT89S52ISP 2 len=8192", "модель 2009"},
      {"AT89S8253ISP 1 len=12288", "модель 2009"},
      // Winbond flash 8051s: rows past the tables, W7851's Exit row, a grid set
      // none of them has, a blank-check switch other than 0 or 1, a supply
      {"W78E516 9", "вариант 9"},
      {"W78E516 0 cfg=8", "cfg=8 (0..7)"},
      {"W78E516 3 bla=2", "bla=2 (0..1)"},
      {"W78E54D 9", "вариант 9"},
      {"W78E54D 0 vcc=6000", "vcc=6000 (2400..5500)"},
      {"W7851 0", "вариант 0"},
      {"W7851 13", "вариант 13"},
      {"W7851 1 cfg=1", "cfg=1 (0..0)"},
      // SST two-block flash 8051s: rows past the tables and the Exit row, a grid
      // set they have not got, a V part without vcc= or above 3.6 V, a 5 V part
      // below 4.5 V
      {"SST89C5X 0", "вариант 0"},
      {"SST89C5X 3", "вариант 3"},
      {"SST89C5X 1 cfg=1", "cfg=1 (0..0)"},
      {"P89V51RD2 7", "вариант 7"},
      {"P89V51RD2 5", "нет vcc="},
      {"SST89E564 6 vcc=5000", "vcc=5000 (2700..3600)"},
      {"P89V51RD2 3 vcc=3300", "vcc=3300 (4500..5500)"},
      {"SST89E554 7", "вариант 7"},
      {"SST89E554 6", "нет vcc="},
      {"SST89E554 0 vcc=6000", "vcc=6000 (2700..5500)"},
      {"SST89E554 0 cfg=1", "cfg=1 (0..0)"},
      // C8051F over C2: no lock byte, one whose block would start before 0 or
      // that does not end a block, a supply the parts cannot take, a row past
      // the table, a socket package whose supply pin the model cannot switch
      {"C8051C2 1", "нет len="},
      {"C8051C2 0 len=100", "len=100 (127..65535)"},
      {"C8051C2 1 len=0x3DFE", "len=15870 (не конец блока 128 байт)"},
      {"C8051C2 0 len=0x3DFF vcc=6000", "vcc=6000 (1800..5500)"},
      {"C8051C2 13 len=0x3DFF", "вариант 13"},
      {"C8051C2 1 len=0x3DFF", "VCC 14 (модель 2009)"},
      // LPC900 flash and P87LP76x: no size, a size the pages or blocks do not
      // fill, no page, a supply the parts cannot take, rows without a chip
      {"LPC901 1", "нет len="},
      {"LPC901 0 len=1024", "кабель ISP работает с программатором модели 3100 и новее"},  // the cable row
      {"LPC901 5 len=1024", "вариант 5"},
      {"LPC901 1 len=1000", "len=1000 (не кратно странице 16 байт)"},
      {"LPC901 1 len=1024 cfg=1", "cfg=1 (0..0)"},
      {"P89LPC932 1 sec=64", "нет len="},
      {"P89LPC932 1 len=8192", "нет sec="},
      {"P89LPC932 1 len=8192 sec=0", "sec=0 (1..256)"},
      {"P89LPC932 1 len=8100 sec=64", "sec=64 (len= не кратно странице)"},
      {"P89LPC932 2 len=8192 sec=64 vcc=5000", "vcc=5000 (2400..3600)"},
      {"P89LPC932 3 len=8192 sec=64", "вариант 3"},
      {"P89LPC932 0 len=8192 sec=64", "вариант 0"},
      {"PHI87LP 1", "нет len="},
      {"PHI87LP 1 len=0x3FE", "len=1022 (не конец блока 64 байт)"},
      {"PHI87LP 0 len=0x3FF", "кабель ISP работает с программатором модели 3100 и новее"},
      // Winbond nibble, byte-command and in-circuit writers: no size, rows
      // without a wiring, a grid set they have not got, a supply past the parts
      {"W78E366 1", "нет len="},
      {"W78E366 4 len=65536", "вариант 4"},
      {"W79E2051 11 len=2048", "вариант 11"},
      {"W79E2051 1 len=2048 cfg=2", "cfg=2 (0..1)"},
      {"W79E225 1", "нет len="},
      {"W79E225 1 len=16384 vcc=6000", "vcc=6000 (2400..5500)"},
      {"W79E82X 3 len=4096", "вариант 3"},
      {"W79E82X 4 len=4096", "вариант 4"},
      {"W79E82X 2", "нет len="},
      {"W79E82ISP 3 len=2048", "вариант 3"},
      {"W79E82ISP 2 len=2048 cfg=4", "cfg=4 (0..3)"},
      {"W79E82ISP 1", "нет len="},
      // command-byte, JEDEC-command and control-port 8051s: rows past the
      // tables, a grid set none has, a supply the PT28xx cannot take
      {"IS89C52 0", "вариант 0"},
      {"IS89C52 5", "вариант 5"},
      {"IS89C52 2 cfg=1", "cfg=1 (0..0)"},
      {"MSU2958 9", "вариант 9"},
      {"MSU2964 6", "вариант 6"},
      {"MSU2964 1 cfg=2", "cfg=2 (0..0)"},
      {"TP2804 6 vcc=5000", "вариант 6"},
      {"TP2808 7 vcc=5000", "вариант 7"},
      {"TP2808 6 vcc=0", "vcc=0 (2400..5500)"},
      {"TP2804 5 vcc=5000 cfg=1", "cfg=1 (0..0)"},
      // STC parallel writers: rows past the tables, no size or a zero one for
      // the later STC89C52RC, a grid set none of them has, a supply past the parts
      {"STC89 7", "вариант 7"},
      {"STC516X2 0", "вариант 0"},
      {"STC516X2 7", "вариант 7"},
      {"STC516X2 1 cfg=1", "cfg=1 (0..0)"},
      {"STC89_09 2", "нет len="},
      {"STC89_09 2 len=0", "len=0 (1..65536)"},
      {"STC89_09 3 len=8192", "вариант 3"},
      {"STC12CX 0 pkg=20", "вариант 0"},
      {"STC12CX 1 pkg=20 cfg=1", "cfg=1 (0..0)"},
      {"STC12CX 1 pkg=20 vcc=6000", "vcc=6000 (0..5500)"},
      // EPROM and one-time 8051s, the Dallas parts: rows past the tables, a
      // clock or grid set they have not got, a supply the parts cannot take
      {"PHI8758 18", "вариант 18"},
      {"PHI8758 0", "вариант 0"},
      {"PHI8758 5 clk=13", "clk=13 (0..12)"},
      {"PHI8758 2 vcc=6000", "vcc=6000 (2700..5500)"},
      {"PHI87591 2", "вариант 2"},
      {"PHI87591 1 cfg=1", "cfg=1 (0..0)"},
      {"V87C58 3", "вариант 3"},
      {"V87C58 1 cfg=2", "cfg=2 (0..0)"},
      {"DS87C520 2", "вариант 2"},
      {"DS87C520 1 cfg=1", "cfg=1 (0..0)"},
      {"DS89C4X0 5", "вариант 5"},
      {"DS89C4X0 4 cfg=1", "cfg=1 (0..0)"},
      // two-wire in-circuit frames: rows past the tables, no size, a size in
      // part blocks, a grid group the Megawin parts have not got
      // the 20-pin parts at the socket's foot: rows past the tables, a grid set
      // P2051 has not got
      {"P2051 0", "вариант 0"},
      {"P2051 4", "вариант 4"},
      {"P2051 1 cfg=1", "cfg=1 (0..0)"},
      {"SM894051 4", "вариант 4"},
      {"P97C2051 3", "вариант 3"},
      {"STK6000 0 len=4096", "вариант 0"},
      {"STK6000 6 len=4096", "вариант 6"},
      {"STK6000 2", "нет len="},
      {"STK6000 2 len=1000", "len=1000 (не кратно 512)"},
      {"MEGAWIN_ICP 6 len=65536", "вариант 6"},
      {"MEGAWIN_ICP 2", "нет len="},
      {"MEGAWIN_ICP 2 len=65536 cfg=2", "cfg=2 (0..1)"},
      // SyncMOS parallel writers: rows past the tables or naming no chip, the
      // 128 KB row on the writer whose cycle pin would carry its bit 16
      {"SM8951 0", "вариант 0"},
      {"SM8951 6", "вариант 6"},
      {"SM8951 1 cfg=1", "cfg=1 (0..0)"},
      {"SM89516 7", "вариант 7"},
      {"SM59128 0", "вариант 0"},
      {"SM59128 8", "вариант 8"},
      {"SM59064 7", "вариант 7"},
      {"SM59D04 0", "вариант 0"},
      {"SM59D04 4", "вариант 4"},
      {"SM59D04 3 cfg=1", "cfg=1 (0..0)"},
      // SyncMOS: rows without pins or past the tables, no size, a gap the page
      // walks would miss or never leave, a grid group or supply they have not got
      {"SM39R12A2ICP 0 len=4095", "вариант 0"},
      {"SM39R12A2ICP 4 len=4095", "вариант 4"},
      {"SM39R12A2ICP 3", "нет len="},
      {"SM39R12A2ICP 3 len=4095 cfg=2", "cfg=2 (0..1)"},
      {"SM39R12A2ICP 3 len=16383 le1=4000 le2=8192", "le1=4000 (le1=+1 не кратно 128)"},
      {"SM39R12A2ICP 3 len=16383 le1=8191 le2=4096", "le2=4096 (не за le1= или не кратно 128)"},
      {"SM39R2051ICP 3", "вариант 3"},
      {"SM39R2051ICP 1 cfg=1", "cfg=1 (0..0)"},
      {"SM59R09A5 0", "вариант 0"},
      {"SM59R09A5 1", "вариант 1"},
      {"SM59R09A5 5", "вариант 5"},
      {"SM59R09A5 2 vdd=6000", "vdd=6000 (0..5500)"},
      {"SM59RG1 0 len=8192", "вариант 0"},
      {"SM59RG1 5 len=8192", "вариант 5"},
      {"SM59RG1 1", "нет len="},
      {"SM59RG1 1 len=8192 cfg=1", "cfg=1 (0..0)"},
      {"SM59ISP 3 len=65536", "вариант 3"},
      {"SM59ISP 1", "нет len="},
      // fuse maps: the 22V10A row has no row protocol
      {"GAL3M 7", "вариант 7"},
      {"GAL3M 11", "вариант 11"},
      {"GAL3M 1 cfg=1", "cfg=1 (0..0)"},
      {"ATF16V8CX 2", "вариант 2"},
      // PALCE: rows past the tables, a grid set, the 22V10's levels
      {"PALCE20V8 2", "вариант 2"},
      {"PALCE20V8 1 cfg=1", "cfg=1 (0..0)"},
      {"PALCE22V10 3 vp1=10000 vp2=10000", "вариант 3"},
      {"PALCE22V10 1 vp1=10000", "нет vp2="},
      {"PALCE22V10 1 vp2=10000", "нет vp1="},
      {"PALCE22V10 1 vp1=12000 vp2=10000", "vp1=12000 (выше vp2=)"},
      // 22V10 by the byte engine: rows outside the table, a grid set it has not got
      {"P22V10 0", "вариант 0"},
      {"P22V10 4", "вариант 4"},
      {"P22V10 2 cfg=1", "cfg=1 (0..0)"},
      // PEEL: rows past the tables, a grid set
      {"PEEL22CV10 2", "вариант 2"},
      {"PEEL22CV10 1 cfg=1", "cfg=1 (0..0)"},
      {"PEEL20GC10 0", "вариант 0"},
      {"PEEL18CV8 2", "вариант 2"},
      // electrically erased EPROMs and byte-write EEPROMs
      {"PW27 6", "вариант 6"},
      {"SST27SF 10", "вариант 10"},
      {"SST27SF 7 vcc=1000", "vcc=1000 (1800..5500)"},
      {"P2816 9", "вариант 9"},
      {"P2816 8 era=2", "era=2 (0..1)"},
      {"PTC28C 4", "вариант 4"},
      {"PTC28C 1 cfg=1", "cfg=1 (0..0)"},
      // the DIP20 AVRs by high-voltage parallel programming: a row past the
      // table, a grid set the modules have not got
      {"ATTINY26HI 2", "вариант 2"},
      {"ATTINY26HI 1 cfg=1", "cfg=1 (0..0)"},
      {"ATTINY2313 0", "вариант 0"},
      {"ATTINY2313 1 cfg=3", "cfg=3 (0..0)"},
      // the classic AVRs: rows past or between the tables, the AT90S8535's rows
      // of the 8515 pin-out, a grid set of the other chip
      {"AT90S8515 3", "вариант 3"},
      {"AT90S8515 1 cfg=1", "cfg=1 (0..0)"},
      {"AT90S8535 5", "вариант 5"},
      {"AT90S8535 1", "вариант 1"},
      {"AT90S2333 4", "вариант 4"},
      {"AT90S2333 1 cfg=1", "cfg=1 (не для этой ИМС)"},
      {"AT90S2333 3 cfg=0", "cfg=0 (не для этой ИМС)"},
      {"AT90S2333 1 cfg=2", "cfg=2 (0..1)"},
      {"ATTINY28 2", "вариант 2"},
      // the classic AT90S on named socket pins
      {"AT90S 5", "вариант 5"},
      {"AT90S 1 cfg=1", "cfg=1 (0..0)"},
      {"AT90S8515S 0", "вариант 0"},
      {"AT90S8515S 2 cfg=2", "cfg=2 (0..0)"},
      // the 8-pin AVRs by high-voltage serial programming: a row past the table
      // (the ATtiny13's only on models 3100 and up), a grid set they have not got
      {"AT90S2323HI 3", "вариант 3"},
      {"AT90S2323HI 1 cfg=1", "cfg=1 (0..0)"},
      {"ATTINY1 4", "вариант 4"},
      {"ATTINY1 2 cfg=6", "cfg=6 (0..5)"},
      {"ATTINY25 2", "вариант 2"},
      {"ATTINY25 1 cfg=2", "cfg=2 (0..1)"},
      // Sonix: no size, an empty row, the cable's row without its wiring, a
      // wiring or word mode the modules have not got
      {"SN8P2602 3", "нет len="},
      {"SN8P2602 13 len=1024", "вариант 13"},
      {"SN8P2602 27 len=1024", "вариант 27"},
      {"SN8P2602 0 len=1024", "вариант 0"},
      {"SN8P2602 3 len=1024 isp=5", "isp=5 (0..4)"},
      {"SN8P2602 3 len=0x10001", "len=65537 (1..65536)"},
      {"SN8P1602 1", "нет len="},
      {"SN8P1602 0 len=1024", "вариант 0"},
      {"SN8P1602 6 len=1024", "вариант 6"},
      {"SN8P1602 1 len=1024 hls=2", "hls=2 (0..1)"},
      // the Samsung S3 parts: no size, a size past the 16-bit stream, a supply
      // or programming voltage out of range, a row past the table, a grid set
      // they have not got, a row whose ground pin model 2009 cannot switch
      {"SAMSUNG3X 1 pkg=20", "нет len="},
      {"SAMSUNG3X 1 len=0", "len=0 (1..65536)"},
      {"SAMSUNG3X 1 len=131072", "len=131072 (1..65536)"},
      {"SAMSUNG3X 0 len=4096 vcc=6000", "vcc=6000 (2000..5500)"},
      {"SAMSUNG3X 0 len=4096 vpp=21000", "vpp=21000 (11000..13000)"},
      {"SAMSUNG3X 16 len=4096", "вариант 16"},
      {"SAMSUNG3X 0 len=4096 cfg=1", "cfg=1 (0..0)"},
      {"SAMSUNG3X 1 len=4096 pkg=20", "GND 11 (модель 2009)"},
      // the STC boot loader: no size, a size not in whole write blocks, a supply
      // the parts do not take
      {"STC12C5AISP 1 pkg=40 vcc=5000", "нет len="},
      {"STC12C5AISP 1 len=1000 pkg=40 vcc=5000", "len=1000 (не кратно 128)"},
      {"STC12C5AISP 1 len=8192 pkg=40 vcc=6000", "vcc=6000 (2000..5500)"},
      // the STC15F10x and STC89C5x boot loaders: no size, a size not in whole
      // write blocks (64 and 128 bytes), a supply the parts do not take
      {"STC15F100ISP 1 pkg=8 vcc=5000", "нет len="},
      {"STC15F100ISP 1 len=1000 pkg=8 vcc=5000", "len=1000 (не кратно 64)"},
      {"STC15F100ISP 1 len=4096 pkg=8 vcc=6000", "vcc=6000 (2000..5500)"},
      {"STC89C52ISP 1 pkg=40 vcc=5000", "нет len="},
      {"STC89C52ISP 1 len=1000 pkg=40 vcc=5000", "len=1000 (не кратно 128)"},
      {"STC89C52ISP 1 len=8192 pkg=40 vcc=6000", "vcc=6000 (2000..5500)"},
      // the STC12C54xx and STC12C2052 boot loaders: no size, a size not in
      // whole write blocks, a supply the parts do not take, a row past the
      // STC12C2052's nine
      {"STC12C54XXISP 1 pkg=40 vcc=5000", "нет len="},
      {"STC12C54XXISP 1 len=1000 pkg=40 vcc=5000", "len=1000 (не кратно 128)"},
      {"STC12C54XXISP 1 len=8192 pkg=40 vcc=6000", "vcc=6000 (2000..5500)"},
      {"STC12C2052ISP 1 pkg=20 vcc=5000", "нет len="},
      {"STC12C2052ISP 1 len=1000 pkg=20 vcc=5000", "len=1000 (не кратно 128)"},
      {"STC12C2052ISP 9 len=2048 pkg=20 vcc=5000", "вариант 9"},
      // the STC12C56, STC12C52, STC10 and STC11 boot loaders: no size, a size
      // not in whole write blocks, a supply the parts do not take
      {"STC12C56XXISP 1 pkg=20 vcc=5000", "нет len="},
      {"STC12C52XXISP 1 len=1000 pkg=20 vcc=5000", "len=1000 (не кратно 128)"},
      {"STC10ISP 1 pkg=40 vcc=5000", "нет len="},
      {"STC11F32ISP 1 len=8192 pkg=40 vcc=6000", "vcc=6000 (2000..5500)"},
      {"STC11F02ISP 1 pkg=16 vcc=5000", "нет len="},
      // the SH88F boot loader: no size, a size not in whole records, a row past
      // the table, a grid set it has not got, a supply the parts do not take
      {"SH88FISP 0 pkg=40 vcc=5000", "нет len="},
      {"SH88FISP 0 len=1000 pkg=40 vcc=5000", "len=1000 (не кратно 64)"},
      {"SH88FISP 9 len=4096 pkg=20 vcc=5000", "вариант 9"},
      {"SH88FISP 0 len=4096 pkg=20 cfg=2 vcc=5000", "cfg=2 (0..1)"},
      {"SH88FISP 0 len=4096 pkg=20 vcc=6000", "vcc=6000 (2700..5500)"},
      // the STM32 and STM8 loaders and SWIM: no size, a size not in whole
      // 256-byte blocks or past the flash, a row past 8, a supply the parts
      // do not take, a cable switch that is neither 0 nor 1
      {"STM32ISP 0 pkg=48", "нет len="},
      {"STM32ISP 0 len=1000 pkg=48", "len=1000 (не кратно 256)"},
      {"STM32ISP 0 len=1048576 pkg=48", "len=1048576 (256..524288)"},
      {"STM32ISP 9 len=65536 pkg=48", "вариант 9"},
      {"STM32ISP 0 len=65536 pkg=48 vcc=5000", "vcc=5000 (2000..3600)"},
      {"T103SECU 0 len=65536 isp=2", "isp=2 (0..1)"},
      {"STM8ISP 0 len=8192 pkg=32 vcc=2000", "vcc=2000 (2950..5500)"},
      {"STM8ISP 0 len=262144 pkg=32", "len=262144 (256..131072)"},
      {"STM8SWIM 0 len=100 pkg=32", "len=100 (256..131072)"},
      {"STM8SWIM 0 len=8192 pkg=32 cfg=1", "cfg=1 (0..0)"},
      // MSP430 over JTAG: no size, rows past the cable and the socket, a
      // supply the parts cannot take, a socket supply the model cannot switch
      {"MSP430JTAG 0", "нет len="},
      {"MSP430JTAG 1 len=0", "len=0 (1..65536)"},
      {"MSP430JTAG 2 len=2048", "вариант 2"},
      {"MSP430JTAG 3 len=2048", "вариант 3"},
      {"MSP430JTAG 0 len=2048 vcc=5000", "vcc=5000 (1800..3600)"},
      {"MSP430JTAG 1 len=2048", "VCC 12 (модель 2009)"},
      // JTAG through the scan assist: the placeholder row and a row past the
      // table, no supply or one the parts cannot take, a row width the frames
      // cannot carry, an adapter whose supply the model cannot switch
      {"XC95X 0 vcc=5000", "вариант 0"},
      {"XC95X 5 vcc=5000", "вариант 5"},
      {"XC95X 1", "нет vcc="},
      {"XC95X 1 vcc=6000", "vcc=6000 (3000..5500)"},
      {"XC95X 1 vcc=5000 jbs=36", "jbs=36 (не кратно 8)"},
      {"XC95X 1 vcc=5000 jbs=512", "jbs=512 (8..256)"},
      {"XC95X 4 vcc=5000 edt=0", "edt=0 (1..10000)"},
      {"XC95X 2 vcc=5000", "VCC 19 (модель 2009)"},
      {"C8051JTAG 0 vcc=3300", "вариант 0"},
      {"C8051JTAG 1 vcc=5000", "vcc=5000 (2700..3600)"},
      {"C8051JTAG 1 vcc=3300 cfg=1", "cfg=1 (0..0)"},
      // M4A5: rows with no configuration to load, a row past the table, a
      // supply other than the 5 V it always gets, an adapter whose supply the
      // model cannot switch
      {"LATTICEJTAG 3 vcc=5000", "вариант 3"},
      {"LATTICEJTAG 4 vcc=5000", "вариант 4"},
      {"LATTICEJTAG 5 vcc=5000", "вариант 5"},
      {"LATTICEJTAG 1", "нет vcc="},
      {"LATTICEJTAG 1 vcc=3300", "vcc=3300 (4500..5500)"},
      {"LATTICEJTAG 2 vcc=5000", "VCC 20 (модель 2009)"},
  };
  MemorySession session;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::string refusal = std::string("Эта ИМС не поддерживается: ") + c.refusal + "!";
    session.ui.messages.clear();
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{refusal});
    EXPECT_EQ(session.sim.writes, kSelectionParameter);
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);

    // Every later operation fails with the refusal and sends nothing, whether
    // the module has it or not.
    session.sim.ClearRecord();
    for (int32_t op : {kOpUnprotect, kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead,
                       kOpReadId, kOpReadConfig, kOpReadData, kOpWriteData}) {
      session.ui.log.clear();
      ErrorAddress = 7;
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{refusal}) << op;
      EXPECT_EQ(ErrorAddress, 0) << op;
    }
    // The buffer loader's question gets "nothing taken", without a word.
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpConfigFromBuffer), 1);
    EXPECT_TRUE(session.ui.log.empty());
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// A toy module on the frame: three rows, and rows 11 and 12 for the models
// from 3100 on; a data area after the code; a grid set by cfg=; ground on the
// row's pin.
struct ToyRow {
  char name[8];
  int32_t lastAddress;
  int gnd;
  int vcc;
};
constexpr ToyRow kToyRows[13] = {
    {"Exit", 0, 0, 0},  {"1: A", 0x1FF, 20, 40}, {"2: B", 0x3FF, 20, 40}, {}, {}, {}, {}, {}, {}, {}, {},
    {"11: A", 0x1FF, 12, 31}, {"12: B", 0x3FF, 12, 31},
};
ToyRow ToyTable[13];

struct ToyState : FrameState {
  const ToyRow* row = nullptr;
  int handled = 0;
};
ToyState Toy;

constexpr DeviceKey kToyKeys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 3, false},
    {"ee=", KeyKind::kSize, 64, 1, 256, false},
    {"vpp=", KeyKind::kVoltage, 12000, 5000, 14000, false},
    {"pin=", KeyKind::kSocketPin, 0, 0, 48, false},
};

bool ToyServes(const ToyRow& row) { return row.lastAddress != 0; }

bool ToyChoose(ToyState& s) {
  s.row = SelectRow(s, ToyTable, kToyRows, ToyServes, {.shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10});
  if (s.row == nullptr) return false;
  s.pins = ChipPins{SocketPins(1, 40), s.row->gnd, s.row->vcc};
  return true;
}

void ToyInit(ToyState& s) { SetVppLevel(s.Key("vpp=")); }

ChipDescription ToyChip(const ToyState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = 2 * s.row->lastAddress + 1;  // a word image
  chip.dataStart = 0x4200;
  chip.dataSize = s.Key("ee=");
  chip.bufferKind = ChipDescription::kWordBuffer;
  chip.gndPin = s.row->gnd;
  chip.contactMask = SocketPins(1, 40);
  return chip;
}

void ToyWrite(ToyState& s) {
  ++s.handled;
  ErrorAddress = 0x55;  // what a failed write leaves
  ErrorFlag = 1;
}

const char* const kToyList[] = {"$Fonc:", "23 Зпс. ", "$DisTool:", "21,22,", "$end"};
const char* const kToySets[] = {"0: none", "1: two rows", "n=WDT,a=0,b=2", "n=CP,a=0,b=3", "$end"};
constexpr FamilyOp<ToyState> kToyOps[] = {{kOpWrite, ToyWrite}};
constexpr Family<ToyState> kToy{
    .keys = kToyKeys,
    .choose = ToyChoose,
    .setUp = ToyInit,
    .chip = ToyChip,
    .lists = {.fixedList = kToyList, .configSets = kToySets},
    .ops = kToyOps,
};

int32_t ToyEntry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(Toy, kToy, op, buffer, arg, directives);
}

class ToyTest : public testing::Test {
 protected:
  bool Select(const std::string& tail) {
    DeviceLine = tail;
    ChipIndex = static_cast<int32_t>(std::stol(tail.substr(tail.find(' ') + 1)));
    session.ui.messages.clear();
    FlushCommands();
    session.sim.ClearRecord();
    ToyEntry(kOpSelect, CodeBuffer, ChipInfo, Directives);
    ToyEntry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
    return Toy.selected;
  }
  std::vector<std::string> List() const {
    std::vector<std::string> list;
    for (size_t i = 0; Directives[i] != nullptr; ++i) {
      list.emplace_back(Directives[i]);
      if (list.back() == "$end") break;
    }
    return list;
  }
  MemorySession session;
};

TEST_F(ToyTest, RowsMoveUpOnTheNewerModelsAndStayMoved) {
  const struct {
    int32_t model;
    const char* tail;
    int32_t row;  // -1 refused
  } cases[] = {{3000, "TOY 1", 1},  {3100, "TOY 1", 11}, {3200, "TOY 2", 12},
               {3100, "TOY 12", 12}, {3000, "TOY 3", -1}, {3100, "TOY 3", -1}, {3100, "TOY 13", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.tail);
    session.scope.Assume(c.model, "6.00");
    EXPECT_EQ(Select(c.tail), c.row > 0);
    if (c.row < 0) continue;
    EXPECT_EQ(ChipIndex, c.row);
    EXPECT_EQ(Toy.row, &ToyTable[c.row]);
    EXPECT_EQ(ChipInfo[gndPin], kToyRows[c.row].gnd);
  }
}

TEST_F(ToyTest, DescribeServesAWordImageADataAreaAGridAndTheRowsGround) {
  session.scope.Assume(3000, "6.00");
  ASSERT_TRUE(Select("TOY 2 ee=128 cfg=1"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{0x7FF, 0x4200, 128, 16, 0, 20}));
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0xFFFFFFFFFFull);
  EXPECT_EQ(List(), (std::vector<std::string>{"$Fonc:", "23 Зпс. ", "$DisTool:", "21,22,", "$Grid1:", "n=WDT,a=0,b=2",
                                              "n=CP,a=0,b=3", "$end"}));
  // The default of a key the line leaves out; a set that has no rows.
  ASSERT_TRUE(Select("TOY 1"));
  EXPECT_EQ(ChipInfo[dataSize], 64);
  EXPECT_EQ(List().back(), "$end");
  EXPECT_EQ(List()[List().size() - 2], "$Grid1:");
  EXPECT_FALSE(Toy.Given("ee="));
  EXPECT_EQ(Toy.Key("vpp="), 12000);
  // The selection's own traffic: the level of vpp=, nothing else.
  EXPECT_EQ(session.sim.writes, (Writes{{0x0E, 0x0F, 0, 0}, {0x1B}, {0x0E, 0x0F, 120, 0}}));
}

TEST_F(ToyTest, ValuesOutsideTheTableAndPinsOffTheChipAreRefused) {
  session.scope.Assume(3000, "6.00");
  const struct {
    const char* tail;
    const char* refusal;
  } cases[] = {
      {"TOY 1 cfg=2", "cfg=2 (нет такой группы)"},  {"TOY 1 cfg=4", "cfg=4 (0..3)"},
      {"TOY 1 ee=0", "ee=0 (1..256)"},              {"TOY 1 vpp=25000", "vpp=25000 (5000..14000)"},
      {"TOY 1 pin=20", "pin=20 (земля)"},           {"TOY 1 pin=40", "pin=40 (питание)"},
      {"TOY 11 pin=45", "pin=45 (вне ИМС)"},        {"TOY 11 pin=31", "pin=31 (питание)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_FALSE(Select(c.tail));
    const std::string refusal = std::string("Эта ИМС не поддерживается: ") + c.refusal + "!";
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{refusal});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  EXPECT_TRUE(Select("TOY 1 pin=12 vpp=13000"));
  EXPECT_EQ(Toy.Key("pin="), 12);
}

TEST_F(ToyTest, TheEntryClearsTheReportAndFailsWhatItHasNoHandlerFor) {
  session.scope.Assume(3000, "6.00");
  ASSERT_TRUE(Select("TOY 1"));
  session.sim.ClearRecord();
  Toy.handled = 0;
  ErrorFlag = 1;
  ErrorAddress = 9;
  ErrorValue = 9;
  EXPECT_EQ(ToyEntry(kOpWrite, CodeBuffer, Options, nullptr), 1);
  EXPECT_EQ(Toy.handled, 1);
  EXPECT_EQ(ErrorAddress, 0x55);
  EXPECT_EQ(ErrorValue, 0) << "cleared before the handler ran";

  // An operation the module has not got is no success.
  for (int32_t op : {int32_t{kOpErase}, int32_t{kOpVerify}, int32_t{kOpRead}, int32_t{kOpAutoWrite}, 0}) {
    session.ui.log.clear();
    ErrorFlag = 0;
    EXPECT_EQ(ToyEntry(op, CodeBuffer, Options, nullptr), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"}) << op;
  }
  // 3 does nothing; 4 without a handler says "nothing taken" without a word.
  session.ui.log.clear();
  ErrorFlag = 0;
  EXPECT_EQ(ToyEntry(kOpAfterDescribe, CodeBuffer, Options, Directives), 0);
  EXPECT_EQ(ToyEntry(kOpConfigFromBuffer, CodeBuffer, Options, nullptr), 1);
  EXPECT_TRUE(session.ui.log.empty());
  EXPECT_TRUE(session.sim.writes.empty());
}

// The table of every built module is sound: counting kinds never take 0, no
// voltage beyond what the link sets, defaults within range, no key twice.
TEST(FamilyFrame, EveryModulesKeyTableIsSound) {
  size_t built = 0;
  for (const FamilyRecord& record : FamilyTable) {
    if (record.facts == nullptr) continue;
    ++built;
    EXPECT_EQ(CheckKeyTable(record.facts->keys), "") << record.key;
  }
  EXPECT_EQ(built, 209u);
  EXPECT_EQ(CheckKeyTable(kToyKeys), "");

  const DeviceKey zeroDelay[] = {{"dly=", KeyKind::kDelay, 0, 0, 10, false}};
  const DeviceKey beyondTheLink[] = {{"vcc=", KeyKind::kVoltage, 5000, 0, 26000, false}};
  const DeviceKey defaultOutside[] = {{"pag=", KeyKind::kPage, 0, 1, 256, false}};
  const DeviceKey twice[] = {{"len=", KeyKind::kSize, 1, 1, 2, false}, {"len=", KeyKind::kSize, 1, 1, 2, false}};
  EXPECT_NE(CheckKeyTable(zeroDelay), "");
  EXPECT_NE(CheckKeyTable(beyondTheLink), "");
  EXPECT_NE(CheckKeyTable(defaultOutside), "");
  EXPECT_NE(CheckKeyTable(twice), "");
}

}  // namespace
