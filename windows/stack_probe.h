// Calls a function the way a 32-bit Windows host does, by pushing 32-bit
// argument words and calling, and records what the call did to the stack and
// to the registers the callee must preserve.
#pragma once

#include <cstdint>

namespace zel::win {

struct CallRecord {
    uint32_t eax = 0;  // the result: a boolean in the low byte, an int32 or pointer whole
    uint32_t edx = 0;  // the high half of a 64-bit result
    // Argument bytes the callee left on the stack: 0 when it removed exactly
    // its arguments (__stdcall), their size when it removed none (__cdecl),
    // negative when it removed more than it was given.
    int32_t bytesLeftOnStack = 0;
    bool calleeSavedRegistersKept = false;  // ebx, esi, edi
};

// Pushes args[wordCount - 1] down to args[0] (so args[0] is the first
// argument) and calls function with the stack pointer at the call instruction
// equal to misalignment modulo 16 (0, 4, 8 or 12): hosts built by other
// compilers guarantee only 4-byte alignment.
CallRecord callMeasured(const void* function, const uint32_t* args, uint32_t wordCount,
                        uint32_t misalignment);

}  // namespace zel::win
