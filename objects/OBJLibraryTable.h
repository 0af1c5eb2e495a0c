#pragma once

#include <string>
#include <string_view>

#include "framework/UTF16String.h"
#include "materials/MTLFileReader.h"
#include "materials/MTLMaterial.h"
#include "reader/OBJFileReader.h"
#include "reader/OBJMaterialLibraries.h"

namespace Ovrin {

// The materials of every library an OBJ file names, in one table: the bridge
// from the OBJ reader to the MTL reader.
class OBJLibraryTable final : public OBJMaterialLibraries {
 public:
  bool ReadLibrary(const UTF16String& directory, std::string_view fileName) override;
  bool Defines(const std::string& materialName) const override;
  std::vector<UTF16String> PathsTried(const UTF16String& directory, std::string_view fileName) const override {
    return MTLFileReader::NamedPaths(directory, fileName);
  }
  void SetDiagnostics(DiagnosticLog* log) override { libraries.SetDiagnostics(log); }

  // The table, or null when the file the reader read has no "mtllib" line.
  const MTLMaterialTable* MaterialsOf(const OBJFileReader& reader) const noexcept {
    return reader.NamesMaterialLibraries() ? libraries.MaterialTable() : nullptr;
  }

 private:
  MTLFileReader libraries;
};

}  // namespace Ovrin
