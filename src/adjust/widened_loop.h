#pragma once
// Row loops built twice where the compiler can: once for any x86-64 and once widened for AVX2, which
// the program picks when it starts on a processor that has it. Not under ThreadSanitizer: the choice
// is made by a resolver that runs before the sanitizer's runtime has started.
#if defined(__x86_64__) && defined(__has_attribute) && !defined(__SANITIZE_THREAD__)
#if __has_attribute(target_clones)
#define QAV_WIDENED_LOOP __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef QAV_WIDENED_LOOP
#define QAV_WIDENED_LOOP
#endif
