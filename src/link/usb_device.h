// TEMPORARY shim until the USB stack lands: talks straight to the simulated programmer.
#pragma once
#include <cstdint>
uint32_t UsbBulkWrite(const uint8_t* buffer, uint32_t length);
uint32_t UsbBulkRead(uint8_t* buffer, uint32_t length);
uint32_t GetDriverVersion();
int OpenProgrammer();
void CloseUsbDriver();
