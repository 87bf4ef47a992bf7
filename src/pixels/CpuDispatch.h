#pragma once

// QUILL_AVX2_CLONE before a function definition compiles it twice on x86-64 Linux, once for AVX2
// and once for the baseline, and the variant is picked at load time from the processor's features.
// The baseline build only assumes 16-byte vectors; elsewhere the macro is empty.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define QUILL_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define QUILL_AVX2_CLONE
#endif
