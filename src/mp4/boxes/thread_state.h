#pragma once

// Per-thread state of the layer, kept in the module's static TLS block where
// the platform has one: a module that a host loads with dlopen then needs no
// TLS block allocated on first use, which is cheaper and is the form leak
// checkers walk reliably.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define ZEL_THREAD_STATE __attribute__((tls_model("initial-exec"))) thread_local
#else
#define ZEL_THREAD_STATE thread_local
#endif
