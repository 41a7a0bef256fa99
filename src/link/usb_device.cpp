#include "link/usb_device.h"
#include "link/link_state.h"
#include "sim/sim_programmer.h"
uint32_t UsbBulkWrite(const uint8_t* buffer, uint32_t length) {
  if (ProgrammerModel < 0) return 0;
  return uint32_t(TheSimProgrammer().BulkOut(buffer, length));
}
uint32_t UsbBulkRead(uint8_t* buffer, uint32_t length) {
  if (ProgrammerModel < 0) return 0;
  return uint32_t(TheSimProgrammer().BulkIn(buffer, length));
}
uint32_t GetDriverVersion() { return 1000; }
int OpenProgrammer() { return TheSimProgrammer().attached ? 1 : 0; }
void CloseUsbDriver() {}
