/*
 * Defines what an image texture must answer. Each query returns whether the value is specified and
 * passes the value itself through reference parameters, so a caller checks the result before
 * reading them. A concrete texture must also supply the identifier and name that IObject leaves
 * pure.
 */
#pragma once

#include <cstdint>

#include "framework/Color.h"
#include "framework/Enums.h"
#include "framework/IObject.h"

namespace Ovrin {

// An image texture. The queries are pure: a texture answers each itself.
class OVRIN_API IMaterialTexture : public IObject {
 public:
  ~IMaterialTexture() override;

  virtual IsValueSpecifiedEnum TextureKind(TextureKindEnum& kind) const = 0;
  virtual IsValueSpecifiedEnum ImagePath(UTF16String& path) const = 0;
  // Hands out a pointer and a size instead of a copy, so the bytes must outlive the call.
  virtual IsValueSpecifiedEnum ImageData(const unsigned char*& bytes, std::uint64_t& size) const = 0;
  virtual IsValueSpecifiedEnum ImageDimensions(std::uint32_t& width, std::uint32_t& height) const = 0;
  virtual IsValueSpecifiedEnum ImageType(ImageTypeEnum& type) const = 0;
  virtual IsValueSpecifiedEnum WrapMode(TextureWrapEnum& u, TextureWrapEnum& v) const = 0;
  virtual IsValueSpecifiedEnum UVOffset(double& u, double& v) const = 0;
  virtual IsValueSpecifiedEnum UVRotation(double& radians) const = 0;
  virtual IsValueSpecifiedEnum UVScale(double& u, double& v) const = 0;
  virtual IsValueSpecifiedEnum BlendMode(TextureBlendEnum& mode) const = 0;
  virtual IsValueSpecifiedEnum BlendColor(Color& color) const = 0;
  virtual IsValueSpecifiedEnum Channel(TextureChannelEnum& channel) const = 0;
  virtual IsValueSpecifiedEnum Projection(TextureProjectionEnum& projection) const = 0;
  virtual IsValueSpecifiedEnum Intensity(double& intensity) const = 0;
  virtual IsValueSpecifiedEnum BumpMultiplier(double& multiplier) const = 0;
  virtual IsValueSpecifiedEnum IsEnvironmentMap(bool& environment) const = 0;
  // The reference to an array of nine makes the compiler refuse a buffer of another length, such
  // as the 16 values of ITransformable.
  virtual IsValueSpecifiedEnum TextureTransform(double (&matrix)[9]) const = 0;

  void AcceptVisitor(IObjectVisitor* visitor) override;
};

}  // namespace Ovrin
