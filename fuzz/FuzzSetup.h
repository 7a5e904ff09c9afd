// What both fuzz targets do once before the first input: a GL 3.3 context
// (the loading uploads textures and buffers; run under an X server, e.g.
// xvfb-run) and a quiet console, as the game's own lines would flood the run.
#pragma once

#include "tests/GlTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace fuzzsetup {

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// Ends the process with code 2 when no context can be made. The console
// stays on when the environment variable verboseVariable is set.
inline void prepare(const char* target, const char* verboseVariable)
{
    if (!GlTestContext::ensure(64, 64)) {
        std::fprintf(stderr, "%s: no GL 3.3 context (is DISPLAY set?)\n", target);
        std::exit(2);
    }
    static NullBuffer quiet;
    if (!std::getenv(verboseVariable)) std::cout.rdbuf(&quiet);
}

}  // namespace fuzzsetup
