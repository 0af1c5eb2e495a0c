/*
 * Answers the tree's questions about one OBJ file out of the run it was made with. The identifier
 * and display name are worked out from the path copied at construction, and the style and texture
 * sets come from the run. LoadPart alone fills the child list, so until it succeeds the count is 0
 * and every index throws.
 */
#include "objects/OBJFile.h"

#include <memory>
#include <utility>

#include "framework/GeneralException.h"
#include "framework/ObjectCollector.h"
#include "framework/StringUtil.h"
#include "objects/OBJFileNames.h"
#include "objects/OBJPart.h"
#include "objects/OBJTreeRegistration.h"
#include "producer/OBJProducerImpl.h"

namespace Ovrin {

OBJFile::OBJFile(OBJProducerImpl& fileRun) : run(fileRun), path(fileRun.path) {}

OBJFile::~OBJFile() = default;

void OBJFile::LoadPart() {
  auto part = std::make_unique<OBJPart>(run, path);
  if (!part->Load()) return;
  // Taken before the move below, which leaves part null.
  children.emplace_back(part.get());
  RegisterTreeObject(*run.collector, std::move(part));
}

IdSet OBJFile::StyleSet() const { return *run.styleIds; }

IdSet OBJFile::TextureSet() const { return *run.textureIds; }

std::uint64_t OBJFile::ReservedQuery() const { return 0; }

std::uint64_t OBJFile::ChildCount() const { return children.size(); }

FileChildId OBJFile::ChildIdAt(std::uint64_t index) const {
  if (index >= children.size()) throw GeneralException("Invalid index to child of OBJFile.");
  return children[index];
}

UTF8String OBJFile::ObjectId() const { return LowerCaseFileName(path); }

UTF16String OBJFile::ObjectName() const { return ReadableName(StringUtil::ExtractFileNameNoExtension(path)); }

}  // namespace Ovrin
