#include "stack_probe.h"

#if !defined(_WIN32) || !defined(__i386__)
#error "the stack probe is 32-bit x86 Windows code"
#endif

namespace {

struct RawRecord {
    uint32_t eax;
    uint32_t edx;
    int32_t bytesLeftOnStack;
    uint32_t registersKept;
};

}  // namespace

// void zelCallMeasured(const void* function, const uint32_t* args,
//                      uint32_t wordCount, uint32_t misalignment, RawRecord* record)
// A cdecl routine, written out so that no compiler adjusts the stack pointer
// between the measurements. Frame: 8(%ebp) function, 12 args, 16 wordCount,
// 20 misalignment, 24 record; -16(%ebp) the stack pointer a __stdcall callee
// must return with, -20(%ebp) a copy of edi.
asm(R"(
    .text
    .globl _zelCallMeasured
    .def _zelCallMeasured; .scl 2; .type 32; .endef
_zelCallMeasured:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $8, %esp
    movl  %esp, %edi
    andl  $-16, %edi
    subl  $64, %edi
    addl  20(%ebp), %edi
    movl  16(%ebp), %ecx
    leal  (%edi,%ecx,4), %eax
    movl  %eax, -16(%ebp)
    movl  %edi, -20(%ebp)
    movl  %eax, %esp
    movl  12(%ebp), %esi
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  movl  8(%ebp), %eax
    movl  $0x5EB5EB5E, %ebx
    movl  $0x51515151, %esi
    call  *%eax
    movl  24(%ebp), %ecx
    movl  %eax, 0(%ecx)
    movl  %edx, 4(%ecx)
    movl  -16(%ebp), %eax
    subl  %esp, %eax
    movl  %eax, 8(%ecx)
    xorl  %eax, %eax
    cmpl  $0x5EB5EB5E, %ebx
    jne   3f
    cmpl  $0x51515151, %esi
    jne   3f
    cmpl  -20(%ebp), %edi
    jne   3f
    movl  $1, %eax
3:  movl  %eax, 12(%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

extern "C" void zelCallMeasured(const void* function, const uint32_t* args, uint32_t wordCount,
                                uint32_t misalignment, RawRecord* record);

namespace zel::win {

CallRecord callMeasured(const void* function, const uint32_t* args, uint32_t wordCount,
                        uint32_t misalignment) {
    RawRecord raw{};
    zelCallMeasured(function, args, wordCount, misalignment & 12u, &raw);
    CallRecord record;
    record.eax = raw.eax;
    record.edx = raw.edx;
    record.bytesLeftOnStack = raw.bytesLeftOnStack;
    record.calleeSavedRegistersKept = raw.registersKept != 0;
    return record;
}

}  // namespace zel::win
