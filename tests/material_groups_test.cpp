// A mesh's faces grouped by material: groups in the order their materials
// first appear, each with its faces in file order, every face kept with its
// own corners' normals and UVs.
#include "scene/FbxKit.h"
#include "tests/KitImport.h"
#include "tests/ScratchFiles.h"
#include "tools/FbxAsciiWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(MaterialGroups, GroupsFollowFirstUseAndKeepFileOrderWithin)
{
    // Face f lies at x = 10 f, and its corners carry f in their normals and
    // UVs. Face 3 is a quad, split in two triangles.
    const std::vector<int> slots = {2, 0, 2, 1, 0};
    fbxw::Mesh mesh;
    mesh.name = "Faces";
    for (int f = 0; f < static_cast<int>(slots.size()); ++f) {
        const int first = static_cast<int>(mesh.controlPoints.size());
        const double x = 10.0 * f;
        mesh.controlPoints.insert(mesh.controlPoints.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}});
        std::vector<int> polygon = {first, first + 1, first + 2};
        if (f == 3) {
            mesh.controlPoints.push_back({x, 1, 0});
            polygon.push_back(first + 3);
        }
        mesh.polygons.push_back(polygon);
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            mesh.normals.push_back({f, 0, 1});
            mesh.uvs.push_back({f, 0.5});
        }
    }
    mesh.polygonMaterials = slots;
    fbxw::Scene scene;
    const int node = scene.addNode("Node", -1, scene.addMesh(mesh));
    for (const char* name : {"Slot0", "Slot1", "Slot2"})
        scene.nodes[node].materials.push_back(scene.addMaterial(fbxw::Material::lambert(name, {0, 0, 0}, {1, 1, 1})));
    const std::string path = scratchDir() + "/interleaved_materials.fbx";
    std::string error;
    ASSERT_TRUE(fbxw::writeFbxAscii(scene, path, &error)) << error;

    KFbxScene* imported = kitImport(path, &error);
    ASSERT_NE(imported, nullptr) << error;
    KFbxMesh* m = findNode(imported->GetRootNode(), "Node")->GetMesh();
    ASSERT_NE(m, nullptr);
    const KFbxLayerElementUV* uvs = m->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures);
    ASSERT_NE(uvs, nullptr);

    // Slot 2 (faces 0, 2), slot 0 (faces 1, 4), slot 1 (face 3).
    const std::vector<int> expected = {0, 2, 1, 4, 3, 3};
    std::vector<int> faces;
    for (int p = 0; p < m->GetPolygonCount(); ++p) {
        const int face = static_cast<int>(std::floor(m->GetControlPoints()[m->GetPolygonVertex(p, 0)][0] / 10.0));
        faces.push_back(face);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("polygon " + std::to_string(p) + " corner " + std::to_string(k));
            const int cp = m->GetPolygonVertex(p, k);
            EXPECT_EQ(std::floor(m->GetControlPoints()[cp][0] / 10.0), face);
            KFbxVector4 normal;
            ASSERT_TRUE(m->GetPolygonVertexNormal(p, k, normal));
            EXPECT_EQ(normal[0], face);
            // Read as the conversion reads them.
            const int uv = uvs->GetMappingMode() == KFbxLayerElement::eByControlPoint
                               ? cp
                               : m->GetTextureUVIndex(p, k, KFbxLayerElement::eDiffuseTextures);
            ASSERT_GE(uv, 0);
            ASSERT_LT(uv, static_cast<int>(uvs->GetDirectArray().size()));
            EXPECT_EQ(uvs->GetDirectArray()[uv][0], face);
        }
    }
    EXPECT_EQ(faces, expected);
}

}  // namespace
