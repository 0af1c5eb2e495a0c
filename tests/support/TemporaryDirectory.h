#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "framework/UTF16String.h"

namespace Ovrin::TestSupport {

// A fresh directory of its own name under the system's temporary directory,
// removed with everything in it when the object goes: test programs running
// side by side, or the same one twice, never share one.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary directory under " + pattern);
    }
    root = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& Path() const noexcept { return root; }
  std::filesystem::path Path(std::string_view name) const { return root / name; }

  // Writes the bytes as they are (no line-end translation) and returns the
  // full path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path path = root / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write " + path.string());
    }
    return path;
  }

 private:
  std::filesystem::path root;
};

inline UTF16String PathOf(const std::filesystem::path& path) { return UTF16String::FromUTF8(path.string()); }

}  // namespace Ovrin::TestSupport
