// Inputs that once crashed the scene import, replayed through the same path
// as the fuzz target: each must import or be refused, never crash.
#include "fuzz/SceneImport.h"
#include "tests/GlTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

TEST(SceneImportRegressions, EveryKeptInputImportsOrIsRefused)
{
    ASSERT_TRUE(GlTestContext::ensure());
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(GAME_REGRESSIONS_DIR))
        if (entry.is_regular_file() && entry.path().filename() != "README") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const sceneimport::Outcome outcome = sceneimport::importFile(input.string());
        std::cout << input.filename().string() << ": " << (outcome.imported ? "imported, " : "refused, ")
                  << outcome.meshes << " meshes" << std::endl;
        if (!outcome.imported) {
            EXPECT_EQ(outcome.meshes, 0);
        }
    }
}
