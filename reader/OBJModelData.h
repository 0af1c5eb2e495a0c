#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/MeshTextureVertex2D.h"
#include "framework/Normal.h"
#include "framework/PolygonVertex.h"
#include "reader/OBJCoordinates.h"
#include "reader/OBJFaceList.h"
#include "reader/OBJFaceMaterials.h"
#include "reader/OBJGroup.h"
#include "reader/OBJObject.h"

namespace Ovrin {

// Everything one OBJ file says about geometry and its organisation.
struct OBJModelData {
  OBJCoordinates<PolygonVertex> positions;              // v
  OBJCoordinates<Normal> normals;                       // vn
  OBJCoordinates<MeshTextureVertex2D> textureVertices;  // vt; w is always 0, so not stored
  OBJFaceList faces;                                    // f
  std::vector<OBJGroup> groups;                         // g
  std::vector<OBJObject> objects;                       // o
  OBJFaceMaterials faceMaterials;                       // usemtl
  // Every list of groups' and objects' faces, one after another in the
  // order their meshes read them: one allocation, not one per group, whose
  // pages can go back as the meshes are made.
  std::unique_ptr<std::int32_t[]> faceLists;
};

}  // namespace Ovrin
