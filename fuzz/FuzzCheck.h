#pragma once
#include <cstdio>
#include <cstdlib>

// A failed property ends the run like a crash, so libFuzzer keeps the input;
// unlike assert it holds in every build type.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
