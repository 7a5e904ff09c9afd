// libFuzzer target: arbitrary bytes as a level file, through the kit's
// importer and the scene model's conversion into meshes. The conversion
// uploads GL buffers and textures, so a GL context is made once (run under
// an X server, e.g. xvfb-run).
#include "fuzz/SceneImport.h"
#include "tests/GlTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace {

// The import's own console lines ("Could not load: ...") would flood the run.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!GlTestContext::ensure(64, 64)) {
        std::fprintf(stderr, "scene_import_fuzzer: no GL 3.3 context (is DISPLAY set?)\n");
        std::exit(2);
    }
    static NullBuffer quiet;
    if (!std::getenv("SCENE_FUZZ_VERBOSE")) std::cout.rdbuf(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sceneimport::importBytes(data, size);
    return 0;
}
