#pragma once

#include <cstdio>
#include <cstdlib>

// What a fuzz target holds of what it is fed: a broken rule ends the run, naming the rule.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}
