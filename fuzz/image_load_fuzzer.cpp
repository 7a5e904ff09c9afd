// libFuzzer target: arbitrary bytes as an image file, through the game's
// image loading (header check, then DevIL) and the texture upload with its
// mipmaps. Needs a GL context, made once (run under an X server, e.g.
// xvfb-run).
#include "fuzz/ImageLoad.h"
#include "tests/GlTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace {

// "Could not load: " lines would flood the run.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!GlTestContext::ensure(64, 64)) {
        std::fprintf(stderr, "image_load_fuzzer: no GL 3.3 context (is DISPLAY set?)\n");
        std::exit(2);
    }
    static NullBuffer quiet;
    if (!std::getenv("IMAGE_FUZZ_VERBOSE")) std::cout.rdbuf(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    imageload::loadAndUpload(data, size, imageload::nameForBytes(data, size));
    return 0;
}
