/*
 * Defines the appearance queries a style may answer: colours, textures, factors, and point and
 * curve settings. Each returns whether the value is specified and writes it through its reference
 * parameter. The properties are independent, so a caller must check each result on its own.
 */
#pragma once

#include "framework/Color.h"
#include "framework/Enums.h"
#include "framework/IObject.h"

namespace Ovrin {

// Appearance of faces. Every query answers not specified unless overridden.
class OVRIN_API IRenderStyle : public IObject {
 public:
  ~IRenderStyle() override;

  // An override must match the signature exactly, const included. Otherwise it merely hides this
  // one, and calls through IRenderStyle keep getting the default; the override keyword makes the
  // compiler catch that.
  virtual IsValueSpecifiedEnum DiffuseColor(Color& color) const;
  // Textures are named by identifier, not by pointer, so a style holds no IMaterialTexture and the
  // caller has to look the texture up.
  virtual IsValueSpecifiedEnum DiffuseTexture(UTF8String& textureId) const;
  virtual IsValueSpecifiedEnum DiffuseFactor(double& factor) const;
  virtual IsValueSpecifiedEnum AmbientColor(Color& color) const;
  virtual IsValueSpecifiedEnum AmbientTexture(UTF8String& textureId) const;
  virtual IsValueSpecifiedEnum AmbientFactor(double& factor) const;
  virtual IsValueSpecifiedEnum EmissionColor(Color& color) const;
  virtual IsValueSpecifiedEnum EmissionTexture(UTF8String& textureId) const;
  virtual IsValueSpecifiedEnum EmissionFactor(double& factor) const;
  virtual IsValueSpecifiedEnum SpecularColor(Color& color) const;
  virtual IsValueSpecifiedEnum SpecularTexture(UTF8String& textureId) const;
  virtual IsValueSpecifiedEnum SpecularFactor(double& factor) const;
  virtual IsValueSpecifiedEnum Shininess(double& shininess) const;
  virtual IsValueSpecifiedEnum ShaderType(ShaderTypeEnum& type) const;
  virtual IsValueSpecifiedEnum Reflection(double& reflection) const;
  virtual IsValueSpecifiedEnum Eccentricity(double& eccentricity) const;
  virtual IsValueSpecifiedEnum Rolloff(double& rolloff) const;
  virtual IsValueSpecifiedEnum TransmissionColor(Color& color) const;
  virtual IsValueSpecifiedEnum Opacity(double& opacity) const;
  virtual IsValueSpecifiedEnum BumpMap(UTF8String& textureId) const;
  virtual IsValueSpecifiedEnum CutoutTexture(UTF8String& textureId) const;
  virtual IsValueSpecifiedEnum PointStyleMarker(PointMarkerEnum& marker) const;
  virtual IsValueSpecifiedEnum PointStyleMarkerSize(double& size) const;
  virtual IsValueSpecifiedEnum CurveStyleFont(CurveFontEnum& font) const;
  virtual IsValueSpecifiedEnum CurveStyleWidth(double& width) const;
  // The result and the flag are two different answers: a specified false is not the same as not
  // specified.
  virtual IsValueSpecifiedEnum CurveStyleFillArea(bool& fill) const;

  void AcceptVisitor(IObjectVisitor* visitor) override;
};

}  // namespace Ovrin
