/*
 * Turns a parsed MTL material into a render style that a host can query. The OBJStyle constructor
 * decides once which values count as given and stores each next to a specified flag; the queries
 * only hand these back. CreateStyle builds a style and registers it with the run's collector,
 * unless the identifier is already taken. Its result is the identifier by which faces refer to the
 * style, not the object itself.
 */
#include "materials/OBJStyle.h"

#include <memory>

#include "framework/ObjectCollector.h"
#include "producer/OBJProducerImpl.h"

namespace Ovrin {

namespace {

// The reader leaves -1 in a colour it did not see; only the first component
// decides, so the others go on as written, negative or above 1.
bool SetColorIfGiven(const float (&rgb)[3], Color& color) {
  // Negated rather than written as "< 0", so that a NaN component also counts as not given.
  if (!(rgb[0] >= 0.0f)) return false;
  color.SetFractionalRGB(static_cast<double>(rgb[0]), static_cast<double>(rgb[1]), static_cast<double>(rgb[2]));
  return true;
}

// NaN fails both comparisons and so is no fraction.
bool IsFraction(double value) { return value >= 0.0 && value <= 1.0; }

IsValueSpecifiedEnum Answer(bool given) { return given ? kValueSpecified : kValueNotSpecified; }

}  // namespace

OBJStyle::OBJStyle(const UTF8String& styleId, const UTF8String& materialName, const MTLMaterial& material,
                   const UTF8String& textureId)
    : id(styleId), name(materialName), diffuseTextureId(textureId) {
  ambientSpecified = Answer(SetColorIfGiven(material.ambient, ambientColor));
  diffuseSpecified = Answer(SetColorIfGiven(material.diffuse, diffuseColor));
  specularSpecified = Answer(SetColorIfGiven(material.specular, specularColor));

  if (material.shininess >= 0.0) {
    // Ns 250 becomes 0.25; the -1 of a material without Ns never gets here, and the flag stays not
    // specified.
    shininess = material.shininess / 1000.0;
    shininessSpecified = kValueSpecified;
  }

  // "d" wins; "Tr" is its complement and only counts when "d" is unusable.
  if (IsFraction(material.dissolve)) {
    opacity = material.dissolve;
    opacitySpecified = kValueSpecified;
  } else if (IsFraction(material.transparency)) {
    // With d absent (-1) or out of range, say 1.5, a Tr of 0.25 gives opacity 0.75. If neither is
    // usable, opacity stays unspecified.
    opacity = 1.0 - material.transparency;
    opacitySpecified = kValueSpecified;
  }

  transmissionSpecified = Answer(SetColorIfGiven(material.transmissionFilter, transmissionColor));
}

OBJStyle::~OBJStyle() = default;

UTF8String OBJStyle::ObjectId() const { return id; }

UTF16String OBJStyle::ObjectName() const { return name; }

IsValueSpecifiedEnum OBJStyle::DiffuseColor(Color& color) const {
  // The caller's colour is left untouched when none was given; the other value queries keep to the
  // same rule.
  if (diffuseSpecified == kValueSpecified) color = diffuseColor;
  return diffuseSpecified;
}

IsValueSpecifiedEnum OBJStyle::DiffuseTexture(UTF8String& textureId) const {
  // An empty identifier stands for no texture, which is what CreateTexture returns for a material
  // without an image name.
  if (diffuseTextureId.IsEmpty()) return kValueNotSpecified;
  textureId = diffuseTextureId;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJStyle::AmbientColor(Color& color) const {
  if (ambientSpecified == kValueSpecified) color = ambientColor;
  return ambientSpecified;
}

IsValueSpecifiedEnum OBJStyle::SpecularColor(Color& color) const {
  if (specularSpecified == kValueSpecified) color = specularColor;
  return specularSpecified;
}

IsValueSpecifiedEnum OBJStyle::Shininess(double& value) const {
  if (shininessSpecified == kValueSpecified) value = shininess;
  return shininessSpecified;
}

IsValueSpecifiedEnum OBJStyle::TransmissionColor(Color& color) const {
  if (transmissionSpecified == kValueSpecified) color = transmissionColor;
  return transmissionSpecified;
}

IsValueSpecifiedEnum OBJStyle::Opacity(double& value) const {
  if (opacitySpecified == kValueSpecified) value = opacity;
  return opacitySpecified;
}

UTF8String CreateStyle(OBJProducerImpl& run, const UTF8String& materialName, const MTLMaterial& material,
                       const UTF8String& textureId) {
  // The material's name serves as both identifier and display name.
  return CreateStyle(run, materialName, materialName, material, textureId);
}

UTF8String CreateStyle(OBJProducerImpl& run, const UTF8String& styleId, const UTF8String& materialName,
                       const MTLMaterial& material, const UTF8String& textureId) {
  ObjectCollector& collector = *run.collector;
  // Any registered object holds the identifier, not only an earlier style of
  // the same material: the faces then name that object.
  if (collector.HasObject(styleId)) return styleId;

  auto style = std::make_unique<OBJStyle>(styleId, materialName, material, textureId);
  // After release() this function no longer owns the style and will not delete it.
  collector.AddObject(style.release());
  // Reached only for a newly registered style, so an identifier held by another kind of object is
  // not listed here as a style.
  run.styleIds->AddWithUniquenessCheck(styleId);
  return styleId;
}

}  // namespace Ovrin
