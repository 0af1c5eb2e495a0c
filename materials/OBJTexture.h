#pragma once

#include <cstdint>

#include "framework/Color.h"
#include "framework/Enums.h"
#include "framework/IMaterialTexture.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"
#include "materials/MTLMaterial.h"

namespace Ovrin {

class OBJProducerImpl;

// The image texture of a material's diffuse map. Only the path, the image
// type (from the extension), the kind and the map's offset and scale are
// known; every other texture query answers not specified. The run that made
// it receives the events of its image queries.
class OBJTexture : public IMaterialTexture {
 public:
  // fullImagePath holds the image name as written; readableImagePath, when
  // that name is not UTF-8, the same with the name's Windows-1252 spelling.
  OBJTexture(const OBJProducerImpl& run, const UTF8String& textureId, const UTF16String& fullImagePath,
             const MTLMaterial& mapMaterial, const UTF16String& readableImagePath = UTF16String());
  ~OBJTexture() override;

  UTF8String ObjectId() const override;
  // The image's file name without its extension.
  UTF16String ObjectName() const override;

  IsValueSpecifiedEnum TextureKind(TextureKindEnum& kind) const override;
  // Asks the file system at every call and answers the path that exists,
  // the name as written first; a missing image answers not specified and is
  // reported to the event manager of the texture's run each time, naming
  // this texture and the paths tried.
  IsValueSpecifiedEnum ImagePath(UTF16String& path) const override;
  IsValueSpecifiedEnum ImageData(const unsigned char*& bytes, std::uint64_t& size) const override;
  IsValueSpecifiedEnum ImageDimensions(std::uint32_t& width, std::uint32_t& height) const override;
  // From the text after the path's last dot, compared without case.
  IsValueSpecifiedEnum ImageType(ImageTypeEnum& type) const override;
  IsValueSpecifiedEnum WrapMode(TextureWrapEnum& u, TextureWrapEnum& v) const override;
  // Offset and scale are both answered once "-o" or "-s" was given, the one
  // not given with its default.
  IsValueSpecifiedEnum UVOffset(double& u, double& v) const override;
  IsValueSpecifiedEnum UVRotation(double& radians) const override;
  IsValueSpecifiedEnum UVScale(double& u, double& v) const override;
  IsValueSpecifiedEnum BlendMode(TextureBlendEnum& mode) const override;
  IsValueSpecifiedEnum BlendColor(Color& color) const override;
  IsValueSpecifiedEnum Channel(TextureChannelEnum& channel) const override;
  IsValueSpecifiedEnum Projection(TextureProjectionEnum& projection) const override;
  IsValueSpecifiedEnum Intensity(double& intensity) const override;
  IsValueSpecifiedEnum BumpMultiplier(double& multiplier) const override;
  IsValueSpecifiedEnum IsEnvironmentMap(bool& environment) const override;
  IsValueSpecifiedEnum TextureTransform(double (&matrix)[9]) const override;

 private:
  // The readable path, for the name and the type.
  const UTF16String& ShownPath() const noexcept { return readablePath.IsEmpty() ? imagePath : readablePath; }

  const OBJProducerImpl& run;
  UTF8String id;
  UTF16String imagePath;
  UTF16String readablePath;
  MTLMaterial material;
};

// The texture of a material's diffuse map, created and registered in the run
// once per identifier (styleId, the identifier of the material's style, "_", image
// file name made readable UTF-8);
// empty when the material names no image. directory is the OBJ file's
// directory.
UTF8String CreateTexture(OBJProducerImpl& run, const UTF8String& styleId, const MTLMaterial& material,
                         const UTF16String& directory);

}  // namespace Ovrin
