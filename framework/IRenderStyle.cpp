/*
 * Answers every appearance query with not specified and touches no output argument. A style
 * therefore overrides just the properties it has, and the caller decides what to use for the
 * others. Only AcceptVisitor does any work: it hands the style to the visitor's overload for
 * styles.
 */
#include "framework/IRenderStyle.h"

#include "framework/IObjectVisitor.h"

namespace Ovrin {

IRenderStyle::~IRenderStyle() = default;

// The colour passed in keeps its old value, so a caller can set a fallback first and ask
// afterwards.
IsValueSpecifiedEnum IRenderStyle::DiffuseColor(Color&) const { return kValueNotSpecified; }
// Not specified is the answer for no texture; callers needn't compare the identifier with an empty
// string.
IsValueSpecifiedEnum IRenderStyle::DiffuseTexture(UTF8String&) const { return kValueNotSpecified; }
// Separate from the colour query: a style may give a colour and still leave its factor
// unspecified.
IsValueSpecifiedEnum IRenderStyle::DiffuseFactor(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::AmbientColor(Color&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::AmbientTexture(UTF8String&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::AmbientFactor(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::EmissionColor(Color&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::EmissionTexture(UTF8String&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::EmissionFactor(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::SpecularColor(Color&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::SpecularTexture(UTF8String&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::SpecularFactor(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::Shininess(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::ShaderType(ShaderTypeEnum&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::Reflection(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::Eccentricity(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::Rolloff(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::TransmissionColor(Color&) const { return kValueNotSpecified; }
// A caller that sets its variable to 1.0 before asking still holds 1.0 after this answer.
IsValueSpecifiedEnum IRenderStyle::Opacity(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::BumpMap(UTF8String&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::CutoutTexture(UTF8String&) const { return kValueNotSpecified; }
// The point and curve queries follow the same rule, so a style meant for faces alone can ignore
// them.
IsValueSpecifiedEnum IRenderStyle::PointStyleMarker(PointMarkerEnum&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::PointStyleMarkerSize(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::CurveStyleFont(CurveFontEnum&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::CurveStyleWidth(double&) const { return kValueNotSpecified; }
IsValueSpecifiedEnum IRenderStyle::CurveStyleFillArea(bool&) const { return kValueNotSpecified; }

void IRenderStyle::AcceptVisitor(IObjectVisitor* visitor) {
  // The overload is chosen at compile time from the type of this, so inheriting IObject's version
  // would lead to VisitOther instead.
  if (visitor) visitor->Visit(this);
}

}  // namespace Ovrin
