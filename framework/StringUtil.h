#pragma once

#include <string>
#include <string_view>

#include "framework/Export.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// Path helpers accept both "/" and "\" as separators.
class OVRIN_API StringUtil {
 public:
  // "dir/name.ext" -> "name.ext".
  static UTF16String ExtractFileName(const UTF16String& path);
  // "dir/name.ext" -> "name"; only the last extension is dropped. A leading
  // dot is part of a hidden file's name, not an extension: ".obj" stays
  // ".obj", ".a.obj" gives ".a"; ".." stays "..".
  static UTF16String ExtractFileNameNoExtension(const UTF16String& path);
  // "dir/name.ext" -> "dir", without trailing separators; "." for a bare name
  // (or empty text), so that it resolves against the working directory; a
  // root keeps its separator: "/" for "/name", "C:\" for "C:\name".
  static UTF16String ExtractBranchPath(const UTF16String& path);
  // Locale-independent conversion of the longest leading number (white space
  // skipped, as strtod in the "C" locale). 0 and ok = false when none starts there.
  static double ToDouble(std::string_view text, bool* ok = nullptr) noexcept;
  static double ToDouble(const UTF8String& text, bool* ok = nullptr) noexcept { return ToDouble(text.View(), ok); }
  // These two keep std::string and literals from being ambiguous between the
  // overloads above; a null pointer is empty text.
  static double ToDouble(const std::string& text, bool* ok = nullptr) noexcept {
    return ToDouble(std::string_view(text), ok);
  }
  static double ToDouble(const char* text, bool* ok = nullptr) noexcept {
    return ToDouble(text ? std::string_view(text) : std::string_view(), ok);
  }
};

}  // namespace Ovrin
