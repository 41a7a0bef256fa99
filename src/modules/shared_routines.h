// Two routines that modules of several families call, defined once here: a
// counted pause on the programmer and one byte for the programmer's UART
// bridge. Both only queue programmer commands; neither keeps any state.
#pragma once

#include <cstdint>

// A pause of `count` short waits, spent by the programmer: from 10 on, count / 10
// long waits (a long wait counts for ten short ones; the rest is dropped);
// nothing for 0 or less. Then the queue is flushed, so the pause and what was
// queued before it reach the programmer in one bulk write.
void WaitSteps(int32_t count);

// Queues `b` for the programmer to send on its UART. Not flushed: callers queue
// a whole frame byte by byte and flush it themselves.
void UartSendByte(uint8_t b);
