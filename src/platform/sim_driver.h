// The kernel-driver stand-in's simulator backend: one simulated programmer that
// can be plugged in and out. It starts plugged in.
#pragma once

class KernelDriver;
class SimProgrammer;
struct ProgrammerChoice;

KernelDriver& SimKernelDriver();
// The programmer behind the simulated bus; transfers go to it.
SimProgrammer& TheSimProgrammer();

// Plugs the programmer in with its current identity (a new device to the driver).
void SimAttach();
// Unplugs it: the driver reports the removal, every later transfer fails as with
// a real unplug, and the programmer, powered by the bus, loses its supplies.
// SimProgrammer::PlanLinkFault unplugs it after a number of transfers.
void SimDetach();
bool SimAttached();

// Unplugged, programmer reset to its defaults, plugged in again (tests).
void ResetSimDriver();

// sim:MODEL:FIRMWARE:CHIP: the simulated programmer's model and firmware, and a
// chip put in its socket in the standard placement; after a ',' a link fault
// counted in transfers from the start (unplug=N, stall=N, short=N). A field it cannot use is
// reported on standard error and left as it was. The program's simulator keeps
// no record of the wire; QUOLVENDER_SIM_TRACE may name a file for a debugging
// log of the decoded commands.
void ApplySimChoice(const ProgrammerChoice& choice);
