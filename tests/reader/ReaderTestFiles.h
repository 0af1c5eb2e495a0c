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
#include "objects/OBJLibraryTable.h"
#include "producer/WorkThreads.h"
#include "reader/OBJFaceVertex.h"
#include "reader/OBJFileReader.h"
#include "tests/support/ModelDifference.h"
#include "tests/support/TemporaryDirectory.h"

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

namespace Ovrin::TestSupport {

// Reads the file with one thread into `reader`, whose libraries go to
// `libraries`, then again with 1, 2, 3 and 8 threads and the file cut into
// chunks of a few bytes, so that chunk borders fall on every line (a large
// file into some dozens of chunks); each must give the same model.
inline bool ReadBothWays(OBJFileReader& reader, const OBJLibraryTable& libraries, const UTF16String& path,
                         OBJReadScope scope) {
  const bool read = reader.Read(path);
  std::error_code unknownSize;
  const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(path.ToUTF8()), unknownSize);
  std::vector<std::uint64_t> chunkSizes{1, 2, 5, 24};
  if (!unknownSize && bytes > 4096) chunkSizes = {bytes / 64, bytes / 3};
  for (const unsigned threadCount : {1u, 2u, 3u, 8u}) {
    WorkThreads threads(threadCount);
    for (const std::uint64_t chunkBytes : chunkSizes) {
      SCOPED_TRACE(std::to_string(threadCount) + " threads, chunks of " + std::to_string(chunkBytes) + " bytes");
      OBJLibraryTable chunkedLibraries;
      OBJFileReader chunked(scope, &chunkedLibraries);
      chunked.SetThreads(&threads);
      chunked.SetChunkBytes(chunkBytes);
      EXPECT_EQ(read, chunked.Read(path));
      EXPECT_EQ("", TestSupport::FirstModelDifference(*reader.ModelData(), *chunked.ModelData()));
      const MTLMaterialTable* materials = libraries.MaterialsOf(reader);
      const MTLMaterialTable* chunkedMaterials = chunkedLibraries.MaterialsOf(chunked);
      EXPECT_EQ(materials == nullptr, chunkedMaterials == nullptr);
      if (materials != nullptr && chunkedMaterials != nullptr) {
        EXPECT_EQ(materials->size(), chunkedMaterials->size());
      }
    }
  }
  return read;
}

}  // namespace Ovrin::TestSupport
