// What the STC parallel modules share: the option-byte grid of the STC89C5xRC
// parts (STC89 and STC89_09 program the same two bytes), the block pass of
// the modules whose chip answers 64 bytes per reply (STC516X2, STC89_09), and
// their texts.
#pragma once

#include <cstdint>

#include "modules/family_frame.h"

// The ten grid rows of option bytes 1 and 2 of the STC89C5xRC (Options [0] and
// [1]); the last two carry the boot-area size, set by option box 1.
#define STC89_OPTION_GRID                                                                           \
  "n=Lock(加锁),v=0,a=0,b=0,0=Запр.запись*禁止再写,1=Разр.запись*允许再写",                          \
      "n=SB(读加密),v=0,a=0,b=1,0=Запр.чтение*禁止读出,1=Разр.чтение*允许读出",                       \
      "n=MOVCL(查表指令),v=0,a=0,b=2,0=Запр.MOVC*禁止MOVC,1=Разр.MOVC*允许MOVC",                       \
      "n=EN6T(双倍速度),v=1,a=1,b=0,0=6 clock,1=12 clock", "n=HWBS(复位地址),v=1,a=1,b=1,0=Из   ISP,1=Из   0000", \
      "n=OSCDN 1/2 gain(弱震荡),v=1,a=1,b=4", "n=Dis RAM(XRAM),v=0,a=1,b=6,0=Внш.XRAM,1=Вн.XRAM",      \
      "n=WDT(看门狗),v=1,a=1,b=7", "n=ISP Space,v=0,a=0,b=4,c=1,m=01", "n=ISP Space,v=1,a=0,b=5,c=1,m=02"

// "Ошибка записи конфигурации!": the option bytes read back differ.
extern const char* const kStcOptionsNotTaken;

enum class StcPass { kRead, kBlankCheck, kVerify };

// A pass over the chip in 64-byte replies.
struct StcBlocks {
  uint32_t last = 0;     // last buffer address, inclusive
  uint32_t stride = 64;  // 64: every block; a multiple: one block in each stride
  // Puts the chip's 64 bytes at `offset` into ReplyBuffer.
  void (*fetch)(FrameState&, uint32_t offset) = nullptr;
};

// Read copies each block's bytes inside the chip into the buffer; blank check
// and verify compare them with 0xFF or the buffer and stop at the first
// difference: ShowProgress there, VPP and VCC off, ErrorFlag 1, ErrorAddress,
// ErrorValue the chip's byte. ShowProgress(-1) after the last block. True when
// nothing differed; the caller then ends its operation.
bool StcReadBlocks(FrameState& s, StcPass pass, const StcBlocks& how);
