#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Ovrin {

// A private directory for the files one fuzz input is written to, made once
// per process and removed at exit. It also holds two image files, so that
// texture queries meet existing images as well as missing ones.
class FuzzScratch {
 public:
  static FuzzScratch& Instance();

  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  const std::string& Directory() const noexcept { return directory; }
  // Replaces the file `name` of the directory with `bytes`; returns its path.
  std::string Write(std::string_view name, std::span<const std::uint8_t> bytes) const;
  std::string Write(std::string_view name, std::string_view text) const;

 private:
  FuzzScratch();
  ~FuzzScratch();

  std::string directory;
};

}  // namespace Ovrin
