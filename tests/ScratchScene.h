// A writer's scene saved as an ASCII FBX file in the test's scratch directory.
#pragma once

#include "tests/ScratchFiles.h"
#include "tools/FbxAsciiWriter.h"

#include <gtest/gtest.h>

#include <string>

// The file's path, <scratch>/<name>.fbx; a scene the writer refuses fails the test.
inline std::string writeScratchScene(const fbxw::Scene& scene, const std::string& name)
{
    const std::string path = scratchDir() + "/" + name + ".fbx";
    std::string error;
    EXPECT_TRUE(fbxw::writeFbxAscii(scene, path, &error)) << error;
    return path;
}
