#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/UTF16String.h"
#include "platform/SystemMemoryInfo.h"

namespace Ovrin::Testing {

// A fresh directory under the temporary directory, removed with everything in
// it when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-modelsize-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a scratch directory under " + pattern);
    }
    root = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::filesystem::path Path(std::string_view name) const { return root / name; }

  std::filesystem::path Write(std::string_view name, std::string_view content) const {
    const std::filesystem::path path = Path(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      throw std::runtime_error("cannot write " + path.string());
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    if (std::fclose(file) != 0 || !written) {
      throw std::runtime_error("cannot write " + path.string());
    }
    return path;
  }

 private:
  std::filesystem::path root;
};

inline UTF16String WidePath(const std::filesystem::path& path) { return UTF16String::FromUTF8(path.string()); }

// Makes the scan see the given page size and allocation granularity while it
// lives.
class ScopedSystemMemoryInfo {
 public:
  ScopedSystemMemoryInfo(std::uint64_t pageSize, std::uint64_t allocationGranularity) {
    SetSystemMemoryInfoOverride(SystemMemoryInfo{pageSize, allocationGranularity});
  }
  ~ScopedSystemMemoryInfo() { SetSystemMemoryInfoOverride(std::nullopt); }
  ScopedSystemMemoryInfo(const ScopedSystemMemoryInfo&) = delete;
  ScopedSystemMemoryInfo& operator=(const ScopedSystemMemoryInfo&) = delete;
};

inline constexpr std::uint64_t kKiB = 1024;
inline constexpr std::uint64_t kMiB = 1024 * kKiB;
inline constexpr std::uint64_t kGiB = 1024 * kMiB;

}  // namespace Ovrin::Testing
