#include "modules/mcs51/lpc900_config.h"

#include <cstdio>

#include "link/link_state.h"
#include "modules/family_frame.h"

int LpcOptionsWord(int index) {
  if (index == kLpcUserConfig) return 0;
  if (index == kLpcBootVector) return kLpcBootVectorWord;
  if (index == kLpcBootStatus) return kLpcBootStatusWord;
  if (index >= kLpcFirstSecurity && index < kLpcFirstSecurity + kLpcSecurityBytes)
    return kLpcFirstSecurityWord + (index - kLpcFirstSecurity);
  return -1;
}

uint8_t LpcWantedByte(const int32_t* options, int index) {
  const int word = LpcOptionsWord(index);
  return word < 0 ? 0xFF : static_cast<uint8_t>(options[word]);
}

bool LpcConfigTaken(const uint8_t* bytes, std::span<const int> written, const int32_t* options) {
  for (int n : written) {
    if (bytes[n] != LpcWantedByte(options, n)) {
      FailWith(kLpcConfigFailed);
      ErrorAddress = n;
      ErrorKind = kFailureAtAddress;
      ErrorValue = bytes[n];
      return false;
    }
  }
  return true;
}

void LpcConfigToOptions(const uint8_t* bytes, int32_t* options) {
  for (int i = 0; i < kLpcConfigBytes; ++i) {
    const int word = LpcOptionsWord(i);
    if (word >= 0) options[word] = bytes[i];
  }
}

std::string LpcConfigLine(const uint8_t* bytes) {
  std::string line;
  char item[8];
  for (int i = 0; i < kLpcConfigBytes; ++i) {
    std::snprintf(item, sizeof item, "%02x,", unsigned(bytes[i]));
    line += item;
  }
  return line;
}

std::string LpcIdLine(const uint8_t* bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "ID: %02x,%02x,%02x", unsigned(bytes[kLpcFirstId]), unsigned(bytes[kLpcFirstId + 1]),
                unsigned(bytes[kLpcFirstId + 2]));
  return text;
}

const char* const kLpcConfigSets[] = {
    "0: (只有一种类型)",
    "n=FOSC0,l=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,l=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,l=1,a=0,b=2,c=1,m=0x04",
    "n=WDSE(看门狗使能),l=1,a=0,b=4",
    "n=BOE(掉电检测),l=1,a=0,b=5",
    "n=RPE(复位脚使能),l=1,a=0,b=6",
    "n=WDTE(看门狗定时器),l=1,a=0,b=7",
    "$end",
};
