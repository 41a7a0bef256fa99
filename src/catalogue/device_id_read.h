// The identification read of byte-wide memories without its log line, for the
// modules that check a chip before erasing or writing it.
#pragma once

// As ReadDeviceIdBytes, the two bytes in LastReadId [0..1] ([2..3] 0), nothing
// logged: false at a weak supply (VPP, then VCC, off, ErrorFlag set).
bool FetchDeviceIdBytes(int vccPin, int holdHighPin = 0);
