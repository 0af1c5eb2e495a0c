#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/MeshTextureVertex2D.h"
#include "framework/MeshTextureVertex3D.h"
#include "framework/Normal.h"
#include "framework/PolygonVertex.h"
#include "framework/UTF16String.h"
#include "producer/WorkThreads.h"
#include "reader/OBJFaceVertex.h"
#include "reader/OBJFileReader.h"

namespace Ovrin {

// Readable failure messages for the model's value types.
inline void PrintTo(const OBJFaceVertex& c, std::ostream* out) {
  *out << "(p " << c.position << ", t " << c.texture << ", n " << c.normal << ")";
}
inline void PrintTo(const PolygonVertex& v, std::ostream* out) {
  *out << "(" << v.X() << ", " << v.Y() << ", " << v.Z() << ")";
}
inline void PrintTo(const Normal& v, std::ostream* out) {
  *out << "(" << v.X() << ", " << v.Y() << ", " << v.Z() << ")";
}
inline void PrintTo(const MeshTextureVertex2D& v, std::ostream* out) { *out << "(" << v.U() << ", " << v.V() << ")"; }
inline void PrintTo(const MeshTextureVertex3D& v, std::ostream* out) {
  *out << "(" << v.U() << ", " << v.V() << ", " << v.W() << ")";
}

}  // namespace Ovrin

namespace Ovrin::Testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-reader-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary directory");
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

  // Writes the bytes as they are (no line-end translation) and returns the
  // full path.
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path path = root / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path.string());
    }
    return path;
  }

 private:
  std::filesystem::path root;
};

inline UTF16String PathOf(const std::filesystem::path& path) { return UTF16String::FromUTF8(path.string()); }

// Reads the file with one thread into `reader`, then again with 1, 2, 3 and 8
// threads and the file cut into chunks of a few bytes, so that chunk borders
// fall on every line (a large file into some dozens of chunks); each must give
// the same model.
inline bool ReadBothWays(OBJFileReader& reader, const UTF16String& path, OBJReadScope scope) {
  const bool read = reader.Read(path);
  std::error_code unknownSize;
  const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(path.ToUTF8()), unknownSize);
  std::vector<std::uint64_t> chunkSizes{1, 2, 5, 24};
  if (!unknownSize && bytes > 4096) chunkSizes = {bytes / 64, bytes / 3};
  for (const unsigned threadCount : {1u, 2u, 3u, 8u}) {
    WorkThreads threads(threadCount);
    for (const std::uint64_t chunkBytes : chunkSizes) {
      SCOPED_TRACE(std::to_string(threadCount) + " threads, chunks of " + std::to_string(chunkBytes) + " bytes");
      OBJFileReader chunked(scope);
      chunked.SetThreads(&threads);
      chunked.SetChunkBytes(chunkBytes);
      EXPECT_EQ(read, chunked.Read(path));
      EXPECT_EQ("", FirstModelDifference(*reader.ModelData(), *chunked.ModelData()));
      EXPECT_EQ(reader.Materials() == nullptr, chunked.Materials() == nullptr);
      if (reader.Materials() != nullptr && chunked.Materials() != nullptr) {
        EXPECT_EQ(reader.Materials()->size(), chunked.Materials()->size());
      }
    }
  }
  return read;
}

}  // namespace Ovrin::Testing
