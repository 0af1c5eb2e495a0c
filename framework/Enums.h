/*
 * Names the framework's shared integer codes. These are unscoped enums, so their enumerators live
 * directly in the namespace and need their distinguishing prefixes. Each has a fixed 32-bit type
 * and explicit values, so reordering the lines changes no number.
 */
#pragma once

#include <cstdint>

namespace Ovrin {

// Answer of every optional query: 1 with the out-parameter written, 0 with it
// untouched.
enum IsValueSpecifiedEnum : std::int32_t {
  // Zero converts to false, so an answer can be tested directly as a condition.
  kValueNotSpecified = 0,
  kValueSpecified = 1,
};

// Length units. Options carry any 32-bit value unchanged, so the enumerators
// are names for common values, not a closed set.
enum UnitTypeEnum : std::int32_t {
  // The fixed underlying type makes it well defined to hold a number with no enumerator, such as
  // 99; a switch over units therefore needs a default.
  kUnitUnknown = 0,
  kUnitMillimeter = 1,
  kUnitCentimeter = 2,
  kUnitMeter = 3,
  kUnitInch = 4,
  kUnitFoot = 5,
};

enum AngleUnitEnum : std::int32_t {
  kAngleUnitUnknown = 0,
  kAngleUnitRadian = 1,
  kAngleUnitDegree = 2,
};

// Who raised an exception or event.
enum ComponentRoleEnum : std::int32_t {
  kRoleUnknown = 0,
  kRoleHost = 1,
  kRoleProducer = 2,
  kRoleConsumer = 3,
};

// The type says what sort of event it is, apart from its severity: a diagnostic is a kEventMessage
// with kSeverityWarning.
enum EventTypeEnum : std::int32_t {
  kEventException = 0,
  kEventProgress = 1,
  kEventMessage = 2,
};

// Values rise with gravity, so severities can be compared by order.
enum EventSeverityEnum : std::int32_t {
  kSeverityInformation = 0,
  kSeverityWarning = 1,
  kSeverityError = 2,
};

enum TextureKindEnum : std::int32_t {
  kTextureKindImage = 0,
  kTextureKindProcedural = 1,
};

// A zero-initialized value reads as unknown here, as it does for units, roles, shaders and
// orientation.
enum ImageTypeEnum : std::int32_t {
  kImageTypeUnknown = 0,
  kImageTypeRGB = 1,
  kImageTypeRGBA = 2,
  kImageTypeJPEG = 3,
  kImageTypePNG = 4,
  kImageTypeTIFF = 5,
  kImageTypeBMP = 6,
  kImageTypeGIF = 7,
  kImageTypeSGI = 8,
  kImageTypeALS = 9,
  kImageTypeTGA = 10,
  kImageTypeHDR = 11,
  kImageTypeEXR = 12,
  kImageTypeIFF = 13,
};

// Here zero is a real choice, not unknown: a zero-initialized wrap means repeat.
enum TextureWrapEnum : std::int32_t {
  kTextureWrapRepeat = 0,
  kTextureWrapClamp = 1,
  kTextureWrapMirror = 2,
};

enum TextureBlendEnum : std::int32_t {
  kTextureBlendModulate = 0,
  kTextureBlendReplace = 1,
  kTextureBlendDecal = 2,
  kTextureBlendAdd = 3,
};

enum TextureChannelEnum : std::int32_t {
  kTextureChannelRGB = 0,
  kTextureChannelRed = 1,
  kTextureChannelGreen = 2,
  kTextureChannelBlue = 3,
  kTextureChannelAlpha = 4,
  kTextureChannelLuminance = 5,
};

enum TextureProjectionEnum : std::int32_t {
  kTextureProjectionUV = 0,
  kTextureProjectionPlanar = 1,
  kTextureProjectionSpherical = 2,
  kTextureProjectionCylindrical = 3,
};

enum ShaderTypeEnum : std::int32_t {
  kShaderUnknown = 0,
  kShaderLambert = 1,
  kShaderPhong = 2,
  kShaderBlinn = 3,
};

enum MeshOrientationEnum : std::int32_t {
  kOrientationUnknown = 0,
  kOrientationCounterClockwise = 1,
  kOrientationClockwise = 2,
};

enum PointMarkerEnum : std::int32_t {
  kPointMarkerDot = 0,
  kPointMarkerCross = 1,
  kPointMarkerCircle = 2,
};

enum CurveFontEnum : std::int32_t {
  kCurveFontSolid = 0,
  kCurveFontDashed = 1,
  kCurveFontDotted = 2,
};

}  // namespace Ovrin
