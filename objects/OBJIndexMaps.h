#pragma once

#include "objects/OBJIndexMap.h"

namespace Ovrin {

// The index maps of one mesh made from groups or objects. positionMap and
// normalMap are shared by every group fed into the mesh, so a vertex several
// groups use is copied once; textureMap serves one group at a time, since each
// group appends its own texture vertices.
struct OBJIndexMaps {
  OBJIndexMap positionMap;
  OBJIndexMap normalMap;
  OBJIndexMap textureMap;
};

}  // namespace Ovrin
