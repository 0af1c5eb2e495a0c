#pragma once

#include "framework/IdSet.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"
#include "materials/MTLMaterial.h"

namespace Ovrin {

// (class OBJTexture is declared here)

// The texture of a material's diffuse map, created and registered once per
// identifier (material name, "_", image file name); empty when the material
// names no image. directory is the OBJ file's directory.
UTF8String CreateTexture(IdSet& textureIds, const UTF8String& materialName, const MTLMaterial& material,
                         const UTF16String& directory);

}  // namespace Ovrin
