#include "objects/OBJPolygonStyler.h"

#include <string>

#include "framework/NumericConverter.h"
#include "materials/OBJStyle.h"
#include "materials/OBJTexture.h"
#include "platform/MemoryPages.h"

namespace Ovrin {

void OBJPolygonStyler::Release() noexcept {
  cache = EntryCache();
  ReleaseMemory(nameStyles);
}

void OBJPolygonStyler::StartEntryList() {
  OBJMeshContent& mesh = *content;
  ReserveOnHugePages(mesh.polygonStyleIndices, mesh.polygons.capacity());
  mesh.polygonStyleIndices.assign(mesh.uniformStyleCount, mesh.uniformStyle);
  mesh.uniformStyle = OBJMeshContent::kNoStyle;
  mesh.uniformStyleCount = 0;
}

std::uint32_t OBJPolygonStyler::EntryOfAnotherName(std::uint32_t nameIndex) {
  // The map holds the names met before the last: a mesh of one material
  // never fills it.
  if (cache.lastNameIndex != EntryCache::kNoName) cache.entries.emplace(cache.lastNameIndex, cache.lastEntry);
  const auto found = cache.entries.find(nameIndex);
  const std::uint32_t entry = found != cache.entries.end() ? found->second : StyleEntry(nameIndex);
  cache.lastNameIndex = nameIndex;
  cache.lastEntry = entry;
  return entry;
}

const OBJPolygonStyler::NameStyle& OBJPolygonStyler::StyleOfName(std::uint32_t nameIndex) {
  if (nameStyles.size() <= nameIndex) nameStyles.resize(model.faceMaterials.Names().size());
  NameStyle& style = nameStyles[nameIndex];
  if (style.known) return style;
  const std::string& name = model.faceMaterials.Names()[nameIndex];
  const auto material = materials->find(name);
  // A name that no library defines leaves the polygon without a style, and
  // creates nothing.
  if (material != materials->end()) {
    const UTF8String materialName(name);
    // Every reference to the style and its texture takes the identifier given here.
    const UTF8String styleId = tree != nullptr ? tree->StyleId(name) : materialName;
    const UTF8String textureId = CreateTexture(run, styleId, material->second, modelFolder);
    CreateStyle(run, styleId, materialName, material->second, textureId);
    IdSet set;
    set.AddWithUniquenessCheck(styleId);
    IdSetSet single;
    single.AddWithoutUniquenessCheck(set);
    style.set = std::move(set);
    style.single = std::move(single);
    style.defined = true;
  }
  style.known = true;
  return style;
}

std::uint32_t OBJPolygonStyler::StyleEntry(std::uint32_t nameIndex) {
  const NameStyle& style = StyleOfName(nameIndex);
  if (!style.defined) return OBJMeshContent::kNoStyle;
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
