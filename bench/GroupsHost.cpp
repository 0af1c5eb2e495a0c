// groups_host ovrin|tinyobjloader FILE.obj
//
// One import of FILE per process, so that /usr/bin/time's peak resident
// memory is the loader's own. ovrin: a host that asks for one mesh per group,
// loads every mesh, reads every polygon with its indices, disposes the mesh,
// ends the run and destroys the producer. tinyobjloader: LoadObj without
// triangulation, its shapes being the groups. Prints one JSON line: the
// seconds of the work, the meshes, the polygons, and for ovrin the bytes the
// meshes hold (see ContentBytes).

#include <tiny_obj_loader.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/EventManager.h"
#include "framework/IFile.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/MeshTextureVertex2D.h"
#include "framework/TextureVertexSet2D.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Totals {
  double seconds = 0;
  std::uint64_t meshes = 0;
  std::uint64_t polygons = 0;
  std::uint64_t contentBytes = 0;
  std::uint64_t checksum = 0;  // keeps the reads from being optimised away
};

// What a mesh holds for its host, with no overhead counted: its coordinates,
// every index of every polygon's corners, and one style entry per polygon.
std::uint64_t ContentBytes(const Ovrin::IPolygonMesh& mesh, std::uint64_t cornerIndices) {
  std::uint64_t bytes = std::uint64_t{mesh.VertexCount()} * sizeof(Ovrin::PolygonVertex) +
                        std::uint64_t{mesh.NormalCount()} * sizeof(Ovrin::Normal);
  for (std::uint32_t s = 0; s < mesh.TextureVertexSetCount(); ++s) {
    bytes += std::uint64_t{mesh.TextureVertexSetAt(s)->VertexCount()} * sizeof(Ovrin::MeshTextureVertex2D);
  }
  return bytes + cornerIndices * sizeof(std::uint32_t) + std::uint64_t{mesh.PolygonCount()} * sizeof(std::uint32_t);
}

Totals RunOvrin(const std::string& path) {
  using namespace Ovrin;
  Totals totals;
  const auto start = Clock::now();
  {
    OBJProducerOptions options;
    options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);
    EventManager events;
    auto producer = std::make_unique<OBJProducer>(UTF16String::FromUTF8(path), &options);
    producer->BeginProcess(IdSet(), nullptr, &events);
    auto* file = dynamic_cast<IFile*>(producer->Load(producer->RootObjectId().Id()));
    for (std::uint64_t f = 0; file != nullptr && f < file->ChildCount(); ++f) {
      auto* part = dynamic_cast<IPart*>(producer->Load(file->ChildIdAt(f).Id()));
      for (std::uint64_t m = 0; part != nullptr && m < part->ChildCount(); ++m) {
        const PartChildId child = part->ChildIdAt(m);
        auto* mesh = dynamic_cast<IPolygonMesh*>(producer->Load(child.Id()));
        if (mesh == nullptr) continue;
        ++totals.meshes;
        std::uint64_t cornerIndices = 0;
        for (std::uint32_t p = 0; p < mesh->PolygonCount(); ++p) {
          const EditablePolygon* polygon = nullptr;
          if (mesh->PolygonAt(p, polygon) != kValueSpecified || polygon == nullptr) continue;
          const std::uint32_t corners = polygon->VertexCount();
          const std::uint32_t* kinds[] = {polygon->VertexIndices(), polygon->NormalIndices(),
                                          polygon->TextureVertexIndices()};
          for (const std::uint32_t* indices : kinds) {
            if (indices == nullptr) continue;
            cornerIndices += corners;
            for (std::uint32_t c = 0; c < corners; ++c) totals.checksum += indices[c];
          }
          std::uint32_t style = 0;
          if (mesh->PolygonStyleIndex(p, style) == kValueSpecified) totals.checksum += style;
        }
        totals.polygons += mesh->PolygonCount();
        totals.contentBytes += ContentBytes(*mesh, cornerIndices);
        producer->Dispose(child.Id());
      }
    }
    producer->EndProcess();
  }
  totals.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return totals;
}

Totals RunTinyobjloader(const std::string& path) {
  Totals totals;
  const std::string directory = std::filesystem::path(path).parent_path().string() + "/";
  const auto start = Clock::now();
  {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    std::string err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), directory.c_str(), false)) {
      std::fprintf(stderr, "LoadObj failed: %s\n", err.c_str());
      std::exit(1);
    }
    for (const auto& shape : shapes) {
      ++totals.meshes;
      totals.polygons += shape.mesh.num_face_vertices.size();
      for (const auto& index : shape.mesh.indices) totals.checksum += static_cast<std::uint64_t>(index.vertex_index);
    }
  }
  totals.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return totals;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !std::filesystem::exists(argv[2]) ||
      (std::strcmp(argv[1], "ovrin") != 0 && std::strcmp(argv[1], "tinyobjloader") != 0)) {
    std::fprintf(stderr, "usage: groups_host ovrin|tinyobjloader FILE.obj\n");
    return 2;
  }
  const Totals totals = std::strcmp(argv[1], "ovrin") == 0 ? RunOvrin(argv[2]) : RunTinyobjloader(argv[2]);
  std::printf(
      "{\"seconds\": %.6f, \"meshes\": %llu, \"polygons\": %llu, \"content_bytes\": %llu, \"checksum\": %llu}\n",
      totals.seconds, static_cast<unsigned long long>(totals.meshes), static_cast<unsigned long long>(totals.polygons),
      static_cast<unsigned long long>(totals.contentBytes), static_cast<unsigned long long>(totals.checksum));
  return 0;
}
