/*
 * Builds the English messages shown when a level file or the levels' textures pass a limit, naming
 * the file and, where given, the node or element at which it was hit. Sizes print in whole
 * megabytes and names are cut to 80 bytes. budgetText words the budget differently for a file that
 * has the whole budget and for one given only what other files left.
 */
#include "scene/LevelLimits.h"

namespace {

std::string megabytes(std::size_t bytes)
{
    // Shifting by 20 truncates, so 1.9 MB prints as "1 MB".
    return std::to_string(bytes >> 20) + " MB";
}

}  // namespace

namespace fbxscene {

std::string quoted(std::string_view name)
{
    // Keeps at most the first 80 bytes of name, so a 100-byte name loses its last 20.
    return "\"" + std::string(name.substr(0, 80)) + "\"";
}

std::string nodeDepthText(const std::string& fileName)
{
    return "The node tree of " + fileName + " is nested deeper than " + std::to_string(kMaxNodeDepth) + " levels";
}

std::string fileSizeText(const std::string& fileName)
{
    return "File " + fileName + " is larger than " + megabytes(kMaxLevelFileBytes);
}

std::string splitCornersText(const std::string& fileName, std::string_view nodeName)
{
    return "The polygons of " + fileName + " have more corners than a level file may have: " +
           "the squares of the corners of those of more than 4 add up to more than " +
           std::to_string(kMaxSplitCornersSquared) + " (at the node " + quoted(nodeName) + ")";
}

std::string budgetText(std::size_t budget)
{
    const std::string whole = megabytes(kLevelsMemoryBudget);
    // A budget at or above the whole means this file has all of it; a smaller one is the share
    // left over, and the text says so.
    if (budget >= kLevelsMemoryBudget) return "the " + whole + " a level file may take";
    return "the " + megabytes(budget) + " left of the " + whole + " the level files may take together";
}

std::string overBudgetText(const char* what, const std::string& fileName, std::size_t budget, const char* kind,
                           std::string_view name)
{
    // what names the thing measured and kind the sort of element called name, both inserted as
    // given.
    return std::string("The ") + what + " of " + fileName + " would take more than " + budgetText(budget) +
           " (at the " + kind + " " + quoted(name) + ")";
}

std::string readingOverBudgetText(const std::string& fileName, std::size_t budget)
{
    return "Reading " + fileName + " would take more than " + budgetText(budget);
}

std::string workMemoryText(const std::string& fileName)
{
    return "Reading " + fileName + " would take more than the " + megabytes(kTempMemoryLimit) +
           " of work memory a level file may take";
}

}  // namespace fbxscene

// This and the next builder sit at global scope, outside fbxscene.
std::string texturesOverBudgetText(std::size_t budget)
{
    return "The levels' textures are over their memory budget of " + megabytes(budget);
}

std::string texturesOverDecodingText(std::uint64_t pixels)
{
    // The decoding budget is printed as a plain pixel count, not in megabytes.
    return "The levels' textures are over their decoding budget of " + std::to_string(pixels) + " pixels";
}

namespace fbxscene {

std::string meshNodesText(const std::string& fileName)
{
    return "The mesh nodes of " + fileName + " are more than the " + std::to_string(kMaxMeshNodes) +
           " a level may hold";
}

std::string nodesWorkText(const std::string& fileName)
{
    return "The nodes of " + fileName + " would take more than the " + std::to_string(kMaxFrameWork) +
           " steps of work a frame may take";
}

std::string stackWorkText(std::string_view stackName, const std::string& fileName)
{
    return "The animation \"" + std::string(stackName) + "\" of " + fileName + " would take more than the " +
           std::to_string(kMaxFrameWork) + " steps of work a frame may take";
}

}  // namespace fbxscene
