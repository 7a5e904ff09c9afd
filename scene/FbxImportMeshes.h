// The meshes of a file. Each polygon corner is a control point of its own;
// polygons are grouped by material in the order the materials first appear,
// quads are split as the game has always split them (fanned from a concave
// corner, else from the first), larger polygons by ufbx's ear clipping;
// points and lines are dropped. Positions, normals and UVs are rounded to
// single precision. An index that points nowhere fails the mesh, naming its
// node (ufbx refuses the whole file for a polygon that points past the
// vertices).
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <cstddef>
#include <map>
#include <string>

namespace fbxscene {

struct ImportContext;

class MeshReader {
public:
    explicit MeshReader(ImportContext& context);

    // The kit's mesh of a file mesh, made for the first node that holds it
    // (model is that node in the file) and charged for it. Null, with the
    // reason in error, when it does not fit the budget, cannot be read or
    // passes the bound on ear clipping over the file.
    KFbxMesh* read(const ufbx_mesh& theirs, KFbxNode& node, const ufbx_node& model, std::string& error);
    // Charges another node that holds the mesh: the game builds a mesh of its
    // own for each. False, with the message in error, when it does not fit.
    bool chargeNode(const KFbxMesh& mesh, const ufbx_node& model, std::string& error);

private:
    ImportContext& context_;
    std::map<const KFbxMesh*, std::size_t> corners_;  // triangle corners of each mesh
    // The squares of the corners of the polygons ear clipping splits, so far.
    std::size_t splitWork_ = 0;
};

}  // namespace fbxscene
