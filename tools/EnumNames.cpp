/*
 * Each table is indexed by the enumeration's number, and Lookup does the range check for all of
 * them. The order of a table is therefore its meaning: a name inserted in the middle renames the
 * values after it. The views point at string literals, so a caller may keep them.
 */
#include "tools/EnumNames.h"

#include <array>

namespace Ovrin {

namespace {

template <std::size_t N>
std::optional<std::string_view> Lookup(const std::array<std::string_view, N>& names, std::int32_t value) {
  // The sign is tested before the cast, which would turn -1 into a huge index. With six names, 5
  // finds the last and 6 finds nothing.
  if (value < 0 || static_cast<std::size_t>(value) >= N) return std::nullopt;
  return names[static_cast<std::size_t>(value)];
}

}  // namespace

std::optional<std::string_view> ImageTypeName(std::int32_t value) {
  static constexpr std::array<std::string_view, 14> kNames = {"unknown", "rgb", "rgba", "jpeg", "png", "tiff", "bmp",
                                                              "gif",     "sgi", "als",  "tga",  "hdr", "exr",  "iff"};
  return Lookup(kNames, value);
}

std::optional<std::string_view> TextureKindName(std::int32_t value) {
  static constexpr std::array<std::string_view, 2> kNames = {"image", "procedural"};
  return Lookup(kNames, value);
}

std::optional<std::string_view> EventTypeName(std::int32_t value) {
  static constexpr std::array<std::string_view, 3> kNames = {"exception", "progress", "message"};
  return Lookup(kNames, value);
}

std::optional<std::string_view> SeverityName(std::int32_t value) {
  static constexpr std::array<std::string_view, 3> kNames = {"information", "warning", "error"};
  return Lookup(kNames, value);
}

std::optional<std::string_view> UnitName(std::int32_t value) {
  static constexpr std::array<std::string_view, 6> kNames = {"unknown", "millimetre", "centimetre",
                                                             "metre",   "inch",       "foot"};
  return Lookup(kNames, value);
}

}  // namespace Ovrin
