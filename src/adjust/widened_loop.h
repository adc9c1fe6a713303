#pragma once
// Row loops built twice where the compiler can: once for any x86-64 and once widened for AVX2, which
// the program picks when it starts on a processor that has it.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define QAV_WIDENED_LOOP __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef QAV_WIDENED_LOOP
#define QAV_WIDENED_LOOP
#endif
