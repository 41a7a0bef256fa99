/*
 * Defines the chosen device's shared state with its start-up values.
 */
#include "ground/chosen_device.h"

std::string DeviceLine = "P89C51 1";
std::string DeviceName;
int32_t ChipIndex = -1;
uint8_t ExpectedId[4] = {};
uint8_t LastReadId[4] = {};
int32_t ListVariant = 0;
