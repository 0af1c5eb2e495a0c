/*
 * Turns an interned material name into a style entry of the mesh underway, on two levels. The
 * styler keeps one NameStyle per name for the whole model; MeshEntries turns that into an index
 * into the current mesh's style sets and caches it until the next StartMesh. Styles are either
 * created as names are met, or worked out by PrepareNames first, so that non-creating MeshEntries
 * merely read nameStyles while CreateOnFirstUse makes the styles separately.
 */
#include "objects/OBJPolygonStyler.h"

#include <string>

#include "framework/NumericConverter.h"
#include "materials/OBJStyle.h"
#include "materials/OBJTexture.h"
#include "platform/MemoryPages.h"

namespace Ovrin {

void OBJPolygonStyler::Release() noexcept {
  own.Release();
  ReleaseMemory(nameStyles);
}

void OBJPolygonStyler::PrepareNames() {
  if (materials == nullptr) return;
  nameStyles.resize(model.faceMaterials.Names().size());
  for (std::uint32_t name = 0; name < nameStyles.size(); ++name) {
    if (!nameStyles[name].known) WorkOut(nameStyles[name], name);
  }
}

void OBJPolygonStyler::WorkOut(NameStyle& style, std::uint32_t nameIndex) {
  const std::string& name = model.faceMaterials.Names()[nameIndex];
  const auto material = materials->find(name);
  // A name that no library defines leaves the polygon without a style, and
  // creates nothing.
  if (material != materials->end()) {
    // Every reference to the style and its texture takes the identifier given here.
    style.styleId = tree != nullptr ? tree->StyleId(name) : UTF8String(name);
    style.material = &material->second;
    IdSet set;
    set.AddWithUniquenessCheck(style.styleId);
    IdSetSet single;
    single.AddWithoutUniquenessCheck(set);
    style.set = std::move(set);
    style.single = std::move(single);
  }
  // Set for an undefined name too, so that its failed lookup is not repeated; a null material then
  // stands for "no style".
  style.known = true;
}

const OBJPolygonStyler::NameStyle& OBJPolygonStyler::StyleOfName(std::uint32_t nameIndex, bool creates) {
  if (!creates) return nameStyles[nameIndex];
  // Sized for all the names at once. After PrepareNames the index is already within the vector, so
  // nothing moves under the references that other threads read.
  if (nameStyles.size() <= nameIndex) nameStyles.resize(model.faceMaterials.Names().size());
  NameStyle& style = nameStyles[nameIndex];
  if (!style.known) WorkOut(style, nameIndex);
  if (style.material != nullptr && !style.created) {
    const UTF8String textureId = CreateTexture(run, style.styleId, *style.material, modelFolder);
    CreateStyle(run, style.styleId, UTF8String(model.faceMaterials.Names()[nameIndex]), *style.material, textureId);
    style.created = true;
  }
  return style;
}

void OBJPolygonStyler::MeshEntries::StartEntryList() {
  OBJMeshContent& mesh = *content;
  mesh.polygonStyleIndices.reserve(mesh.polygons.capacity());
  mesh.polygonStyleIndices.clear();
  // Writes out the entry that was held as one value: after three polygons of entry 0, a fourth of
  // entry 1 makes the list 0, 0, 0 here, and the caller appends the 1.
  Append(mesh.polygonStyleIndices, mesh.uniformStyleCount, mesh.uniformStyle);
  mesh.uniformStyle = OBJMeshContent::kNoStyle;
  mesh.uniformStyleCount = 0;
}

std::uint32_t OBJPolygonStyler::MeshEntries::EntryOfAnotherName(std::uint32_t nameIndex) {
  // The map holds the names met before the last: a mesh of one material
  // never fills it.
  if (cache.lastNameIndex != EntryCache::kNoName) cache.entries.emplace(cache.lastNameIndex, cache.lastEntry);
  // For names A, B, A, the second call stores A and the third finds it here, without asking the
  // styler again.
  const auto found = cache.entries.find(nameIndex);
  const std::uint32_t entry = found != cache.entries.end() ? found->second : StyleEntry(nameIndex);
  cache.lastNameIndex = nameIndex;
  cache.lastEntry = entry;
  return entry;
}

std::uint32_t OBJPolygonStyler::MeshEntries::StyleEntry(std::uint32_t nameIndex) {
  const NameStyle& style = styler.StyleOfName(nameIndex, creating);
  if (style.material == nullptr) return OBJMeshContent::kNoStyle;
  IdSetSet& sets = content->styleSets;
  // A mesh's first style set is the one the material's other meshes hold.
  if (sets.IsEmpty()) {
    sets = style.single;
    return 0;
  }
  std::size_t index = 0;
  if (!sets.Query(style.set, index)) {
    sets.AddWithoutUniquenessCheck(style.set);
    index = sets.Size() - 1;
  }
  return NumericConverter::SizeToULong(index);
}

}  // namespace Ovrin
