#pragma once

#include <cstdint>
#include <vector>

#include "framework/FileChildId.h"
#include "framework/IFile.h"

namespace Ovrin {

class OBJProducerImpl;

// The root of a run's tree: the OBJ file itself, with its one part as child
// once that part has loaded. Reports the render styles and textures of the
// run that made it.
class OBJFile : public IFile {
 public:
  explicit OBJFile(OBJProducerImpl& run);
  ~OBJFile() override;

  // Builds, loads and registers the part; a part that finds no geometry is
  // deleted and the file stays childless.
  void LoadPart();

  // The run's identifier sets, read at each call.
  IdSet StyleSet() const override;
  IdSet TextureSet() const override;
  std::uint64_t ReservedQuery() const override;
  std::uint64_t ChildCount() const override;
  // Throws GeneralException for an index at or past ChildCount().
  FileChildId ChildIdAt(std::uint64_t index) const override;
  // The file name with extension, lower-cased.
  UTF8String ObjectId() const override;
  // The file name without extension, case kept.
  UTF16String ObjectName() const override;

 private:
  OBJProducerImpl& run;
  UTF16String path;
  std::vector<FileChildId> children;
};

}  // namespace Ovrin
