#pragma once

// Public surface fixed for the rest of the plug-in; the reading itself is
// declared and built in this folder.
#include <memory>

#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "producer/OBJProducerOptions.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

class MTLFileReader;

class OBJFileReader {
 public:
  explicit OBJFileReader(OBJProducerOptions::HierarchyTypeEnum hierarchy);
  virtual ~OBJFileReader();
  OBJFileReader(const OBJFileReader&) = delete;
  OBJFileReader& operator=(const OBJFileReader&) = delete;

  // Reads the file in two passes; false only when the path is empty or the
  // file cannot be opened. Called once per reader.
  bool Read(const UTF16String& path);

  // Consumers may move sequences out of the model once they own copies.
  OBJModelData* ModelData() const noexcept { return modelData.get(); }
  // The table of the first "mtllib " line's reader, or null without one.
  const MTLMaterialTable* Materials() const noexcept;

 private:
  std::unique_ptr<OBJModelData> modelData;
  // (the reader's remaining members and handlers are added here)
};

}  // namespace Ovrin
