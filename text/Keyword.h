#pragma once

#include <string_view>

#include "text/CharacterClasses.h"

namespace Ovrin {

// Whether line is a statement of the keyword: it begins with the keyword and
// a blank or tab (a normalised line has a blank there, a trimmed line of
// TextLineReader may have a tab).
constexpr bool IsStatement(std::string_view line, std::string_view keyword) noexcept {
  return line.size() > keyword.size() && IsBlank(line[keyword.size()]) && line.starts_with(keyword);
}

}  // namespace Ovrin
