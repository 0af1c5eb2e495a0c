#pragma once

#include "framework/Color.h"
#include "framework/Enums.h"
#include "framework/IRenderStyle.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"
#include "materials/MTLMaterial.h"

namespace Ovrin {

class OBJProducerImpl;

// The render style of one material. A value counts as given when the library
// wrote it: colours by a first component of 0 or more, shininess by its sign,
// opacity by a dissolve or transparency within 0..1. Everything is fixed at
// construction.
class OBJStyle : public IRenderStyle {
 public:
  OBJStyle(const UTF8String& styleId, const UTF8String& materialName, const MTLMaterial& material,
           const UTF8String& textureId);
  ~OBJStyle() override;

  UTF8String ObjectId() const override;
  UTF16String ObjectName() const override;

  IsValueSpecifiedEnum DiffuseColor(Color& color) const override;
  IsValueSpecifiedEnum DiffuseTexture(UTF8String& textureId) const override;
  IsValueSpecifiedEnum AmbientColor(Color& color) const override;
  IsValueSpecifiedEnum SpecularColor(Color& color) const override;
  // The library's Ns scaled by 1/1000, without an upper limit.
  IsValueSpecifiedEnum Shininess(double& value) const override;
  IsValueSpecifiedEnum TransmissionColor(Color& color) const override;
  IsValueSpecifiedEnum Opacity(double& value) const override;

 private:
  UTF8String id;
  UTF16String name;
  Color diffuseColor;
  Color ambientColor;
  Color specularColor;
  double shininess = 0.0;
  double opacity = 1.0;
  Color transmissionColor;
  UTF8String diffuseTextureId;
  IsValueSpecifiedEnum diffuseSpecified = kValueNotSpecified;
  IsValueSpecifiedEnum ambientSpecified = kValueNotSpecified;
  IsValueSpecifiedEnum specularSpecified = kValueNotSpecified;
  IsValueSpecifiedEnum shininessSpecified = kValueNotSpecified;
  IsValueSpecifiedEnum opacitySpecified = kValueNotSpecified;
  IsValueSpecifiedEnum transmissionSpecified = kValueNotSpecified;
};

// The render style of a material, created and registered in the run once per
// identifier (the material name); later calls return the same identifier.
UTF8String CreateStyle(OBJProducerImpl& run, const UTF8String& materialName, const MTLMaterial& material,
                       const UTF8String& textureId);
// The same under an identifier other than the material's name.
UTF8String CreateStyle(OBJProducerImpl& run, const UTF8String& styleId, const UTF8String& materialName,
                       const MTLMaterial& material, const UTF8String& textureId);

}  // namespace Ovrin
