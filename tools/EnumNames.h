#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Ovrin {

// Names of the framework's enumeration values as the report writes them
// beside the numbers; a value without a name answers nothing.
std::optional<std::string_view> ImageTypeName(std::int32_t value);
std::optional<std::string_view> TextureKindName(std::int32_t value);
std::optional<std::string_view> EventTypeName(std::int32_t value);
std::optional<std::string_view> SeverityName(std::int32_t value);
std::optional<std::string_view> UnitName(std::int32_t value);

}  // namespace Ovrin
