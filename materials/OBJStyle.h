#pragma once

#include "framework/IdSet.h"
#include "framework/UTF8String.h"
#include "materials/MTLMaterial.h"

namespace Ovrin {

// (class OBJStyle is declared here)

// The render style of a material, created and registered once per identifier
// (the material name); later calls return the same identifier.
UTF8String CreateStyle(IdSet& styleIds, const UTF8String& materialName, const MTLMaterial& material,
                       const UTF8String& textureId);

}  // namespace Ovrin
