// libFuzzer target: arbitrary bytes as a level file, through the kit's
// importer and the scene model's conversion into meshes. The conversion
// uploads GL buffers and textures, so a GL context is made once (run under
// an X server, e.g. xvfb-run).
#include "fuzz/FuzzSetup.h"
#include "fuzz/SceneImport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsetup::prepare("scene_import_fuzzer", "SCENE_FUZZ_VERBOSE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sceneimport::importBytes(data, size);
    return 0;
}
