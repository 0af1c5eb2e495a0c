#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/IdSet.h"
#include "framework/IdSetSet.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"
#include "materials/MTLMaterial.h"
#include "objects/OBJMeshContent.h"
#include "objects/OBJTreeIds.h"
#include "producer/OBJProducerImpl.h"
#include "reader/OBJModelData.h"

namespace Ovrin {

// Gives each polygon of the mesh underway the style entry of its face's
// material, creating the material's texture and style in the run on their
// first use. The calls made per run of polygons are defined here, so that
// the loops that make polygons keep them inline.
class OBJPolygonStyler {
  struct NameStyle;

 public:
  // materialTable is null when the file names no library that could be
  // read; texture images are named relative to folder; a material named like
  // one of treeIds, when given, gets a style of another identifier.
  OBJPolygonStyler(OBJProducerImpl& importRun, const OBJModelData& modelData, const MTLMaterialTable* materialTable,
                   UTF16String folder, const OBJTreeIds* treeIds)
      : run(importRun), model(modelData), materials(materialTable), modelFolder(std::move(folder)), tree(treeIds) {}
  OBJPolygonStyler(const OBJPolygonStyler&) = delete;
  OBJPolygonStyler& operator=(const OBJPolygonStyler&) = delete;

  // False when no face can have a style.
  bool HasMaterials() const noexcept { return materials != nullptr; }

  // The style sets and polygon entries of one mesh at a time. The styler's
  // own creates each material's texture and style on first use; one made
  // for another thread works from the styles PrepareNames worked out, and
  // creates nothing.
  class MeshEntries {
   public:
    // creates: this is the styler's own, on the calling thread.
    MeshEntries(OBJPolygonStyler& owner, bool creates) noexcept : styler(owner), creating(creates) {}

    // The polygons to come belong to mesh; entries of the previous mesh are
    // forgotten.
    void StartMesh(OBJMeshContent& mesh) {
      content = &mesh;
      cache = EntryCache();
    }

    // Polygons [firstPolygon, firstPolygon + count) of the mesh underway, the
    // newest, were made of faces of the material name nameIndex (kNoName for
    // none).
    void AssignRunStyle(std::uint32_t firstPolygon, std::uint32_t count, std::uint32_t nameIndex) {
      if (!styler.HasMaterials() || nameIndex == OBJFaceMaterials::kNoName) return;
      RecordStyleEntries(firstPolygon, count, EntryOf(nameIndex));
    }

    // The style entry of a material name in the mesh underway, its style
    // worked out (and by the styler's own, made) on first use.
    std::uint32_t EntryOf(std::uint32_t nameIndex) {
      if (nameIndex == cache.lastNameIndex) return cache.lastEntry;
      return EntryOfAnotherName(nameIndex);
    }

    void Release() noexcept { cache = EntryCache(); }

   private:
    // The style entry already worked out for each interned material name of
    // the model, in the mesh underway: a million faces of one material cost
    // one table lookup, not a million, and a mesh of one material none at all.
    struct EntryCache {
      static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;
      std::uint32_t lastNameIndex = kNoName;
      std::uint32_t lastEntry = OBJMeshContent::kNoStyle;
      // Every name met before the last one; empty while the mesh has met one.
      std::unordered_map<std::uint32_t, std::uint32_t> entries;
    };

    // The entry of count polygons from first, in the list once entries differ.
    void RecordStyleEntries(std::uint32_t first, std::uint32_t count, std::uint32_t entry) {
      OBJMeshContent& mesh = *content;
      OBJMeshContent::StyleEntries& entries = mesh.polygonStyleIndices;
      if (entries.empty()) {
        // Polygons [0, first) all have the entry so far: still one.
        if (mesh.uniformStyleCount == first && (first == 0 || mesh.uniformStyle == entry)) {
          mesh.uniformStyle = entry;
          mesh.uniformStyleCount = first + count;
          return;
        }
        StartEntryList();
      }
      if (entries.size() < first) Append(entries, first - entries.size(), OBJMeshContent::kNoStyle);
      if (count == 1) {
        entries.push_back(entry);
      } else {
        Append(entries, count, entry);
      }
    }
    // Sized unwritten and then filled: a fill of the list's allocator would
    // write the entries one by one.
    static void Append(OBJMeshContent::StyleEntries& entries, std::size_t count, std::uint32_t entry) {
      const std::size_t old = entries.size();
      entries.resize(old + count);
      std::fill(entries.begin() + static_cast<std::ptrdiff_t>(old), entries.end(), entry);
    }
    // Once any polygon has an entry of its own, entry i belongs to polygon i.
    void StartEntryList();
    std::uint32_t EntryOfAnotherName(std::uint32_t nameIndex);
    std::uint32_t StyleEntry(std::uint32_t nameIndex);

    OBJPolygonStyler& styler;
    bool creating;
    OBJMeshContent* content = nullptr;
    EntryCache cache;
  };

  // The styler's own entries, on the calling thread.
  void StartMesh(OBJMeshContent& mesh) { own.StartMesh(mesh); }
  void AssignRunStyle(std::uint32_t firstPolygon, std::uint32_t count, std::uint32_t nameIndex) {
    own.AssignRunStyle(firstPolygon, count, nameIndex);
  }
  std::uint32_t EntryOf(std::uint32_t nameIndex) { return own.EntryOf(nameIndex); }

  // Works out the style of every material name, creating none: afterwards
  // MeshEntries of other threads may give entries at once.
  void PrepareNames();
  // Creates the texture and style of a material name unless made already: for
  // meshes given their entries on other threads, called in the order of the
  // file before each mesh is registered.
  void CreateOnFirstUse(std::uint32_t nameIndex) {
    if (materials != nullptr && nameIndex != OBJFaceMaterials::kNoName) StyleOfName(nameIndex, true);
  }

  // Gives the memory back; the styles made stay in the run.
  void Release() noexcept;

 private:
  // The style of a material name, worked out once for all the meshes: its
  // style set, shared by the meshes that start with it.
  struct NameStyle {
    bool known = false;
    bool created = false;
    const MTLMaterial* material = nullptr;  // defined by a library, when not null
    UTF8String styleId;
    IdSet set;        // the material's style
    IdSetSet single;  // set alone
  };

  // creates: also makes the texture and style in the run, once; without,
  // the name must have been prepared.
  const NameStyle& StyleOfName(std::uint32_t nameIndex, bool creates);
  void WorkOut(NameStyle& style, std::uint32_t nameIndex);

  OBJProducerImpl& run;
  const OBJModelData& model;
  const MTLMaterialTable* materials;
  UTF16String modelFolder;
  const OBJTreeIds* tree;

  MeshEntries own{*this, true};
  std::vector<NameStyle> nameStyles;  // by interned material name
};

}  // namespace Ovrin
