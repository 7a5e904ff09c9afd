// The node tree of a file: the models linked to the root or to another
// model, in link order (each element's connections, which ufbx keeps in file
// order), each with
// - its transform: the model's properties, its own over its property
//   template (ufbx_find_prop), read raw: ufbx's own transform, which applies
//   its defaults for pre/post-rotation and the rotation order, is not used;
// - its attribute: the linked geometry or node attribute that
//   "DefaultAttributeIndex" names, else the first;
// - its materials: the node's links to materials, in link order, used or not.
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <map>
#include <string>

namespace fbxscene {

struct ImportContext;
class MaterialReader;
class MeshReader;

// The file's nodes are no tree: a node is its own ancestor.
std::string cycleText(const std::string& fileName);

// False, with the reason in error, when a node is linked below two nodes (or
// the root twice): no tree. ufbx itself refuses a node that is its own
// ancestor, and a tree nested deeper than kMaxNodeDepth.
bool checkParents(const ufbx_scene& file, const std::string& fileName, std::string& error);

class NodeReader {
public:
    // materials: null when the import takes no materials.
    NodeReader(ImportContext& context, MeshReader& meshes, MaterialReader* materials);

    // The file's tree below the scene's root. False, with the reason in
    // error, when a node or what it holds does not fit the budget or cannot
    // be read.
    bool read(std::string& error);

private:
    bool readChildren(KFbxNode* parent, const ufbx_node& theirs, int depth, std::string& error);
    bool readMaterials(KFbxNode* node, const ufbx_node& model, std::string& error);
    bool attach(KFbxNode* node, const ufbx_node& model, std::string& error);

    ImportContext& context_;
    MeshReader& meshes_;
    MaterialReader* materials_;
    // Each attribute is made once, however many nodes hold it; null for one
    // of a kind the kit does not hold.
    std::map<const ufbx_element*, KFbxNodeAttribute*> attributes_;
};

}  // namespace fbxscene
