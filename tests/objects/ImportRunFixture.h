#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/EditablePolygon.h"
#include "producer/OBJProducerImpl.h"
#include "producer/OBJProducerOptions.h"
#include "reader/OBJFaceVertex.h"
#include "reader/OBJModelData.h"
#include "tests/support/TemporaryDirectory.h"

namespace Ovrin::TestSupport {

// A run for objects built outside a producer.
class ImportRunFixture : public ::testing::Test {
 protected:
  ImportRunFixture() : run(std::make_unique<OBJProducerImpl>(UTF16String(u"test.obj"), &options)) {}

  // A fresh directory for the test's files, removed afterwards.
  const std::filesystem::path& Directory() const noexcept { return directory.Path(); }
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) const {
    return directory.Write(name, text);
  }

  OBJProducerOptions options;
  std::unique_ptr<OBJProducerImpl> run;

 private:
  TemporaryDirectory directory;
};

// A corner as the reader stores it, 0-based, in the file's p/t/n order; -1
// for none (and, as a position, for a word that was not a number).
inline OBJFaceVertex Corner(std::int32_t position, std::int32_t texture = -1, std::int32_t normal = -1) {
  return OBJFaceVertex{position, normal, texture};
}

// count positions (i, 10 i, 100 i), normals (0, 0, i) and texture vertices
// (i / 10, i / 100).
inline void AddElements(OBJModelData& model, int positions, int normals = 0, int textureVertices = 0) {
  for (int i = 0; i < positions; ++i) model.positions.emplace_back(i, 10.0 * i, 100.0 * i);
  for (int i = 0; i < normals; ++i) model.normals.emplace_back(0.0, 0.0, i);
  for (int i = 0; i < textureVertices; ++i) model.textureVertices.emplace_back(i / 10.0, i / 100.0);
}

inline void AddFace(OBJModelData& model, std::initializer_list<OBJFaceVertex> corners) {
  const std::vector<OBJFaceVertex> face(corners);
  model.faces.Append(face);
}

inline std::vector<std::uint32_t> VertexIndices(const EditablePolygon& polygon) {
  return {polygon.VertexIndices(), polygon.VertexIndices() + polygon.VertexCount()};
}
inline std::vector<std::uint32_t> NormalIndices(const EditablePolygon& polygon) {
  if (!polygon.HasNormals()) return {};
  return {polygon.NormalIndices(), polygon.NormalIndices() + polygon.VertexCount()};
}
inline std::vector<std::uint32_t> TextureIndices(const EditablePolygon& polygon) {
  if (!polygon.HasTextureVertices()) return {};
  return {polygon.TextureVertexIndices(), polygon.TextureVertexIndices() + polygon.VertexCount()};
}

}  // namespace Ovrin::TestSupport
