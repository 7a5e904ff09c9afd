// libFuzzer target: arbitrary bytes as an image file, through the game's
// image loading (header check, then DevIL) and the texture upload with its
// mipmaps. Needs a GL context, made once (run under an X server, e.g.
// xvfb-run).
#include "fuzz/FuzzSetup.h"
#include "fuzz/ImageLoad.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsetup::prepare("image_load_fuzzer", "IMAGE_FUZZ_VERBOSE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    imageload::loadAndUpload(data, size, imageload::nameForBytes(data, size));
    return 0;
}
