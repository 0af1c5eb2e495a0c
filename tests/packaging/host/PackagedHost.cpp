// Imports one OBJ file through the installed plug-in and prints the root
// identifier and the number of meshes under it. Every step crosses the
// library boundary: exported classes, framework strings and identifiers, and
// dynamic_cast to framework interfaces of objects the plug-in built.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string_view>

#include "framework/EventManager.h"
#include "framework/IFile.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IdSet.h"
#include "framework/RootId.h"
#include "framework/UTF16String.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"

namespace {

int Run(const char* path, std::string_view hierarchy) {
  using namespace Ovrin;
  OBJProducerOptions options;
  if (hierarchy == "group") options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);

  EventManager events;
  OBJProducer producer(UTF16String::FromUTF8(path), &options);
  producer.BeginProcess(IdSet(), nullptr, &events);

  const RootId root = producer.RootObjectId();
  const auto* file = dynamic_cast<const IFile*>(producer.Load(root.Id()));
  if (file == nullptr) {
    std::cerr << "the root object is not a file\n";
    return 1;
  }
  std::uint64_t meshes = 0;
  for (std::uint64_t p = 0; p < file->ChildCount(); ++p) {
    const auto* part = dynamic_cast<const IPart*>(producer.Load(file->ChildIdAt(p).Id()));
    if (part == nullptr) {
      std::cerr << "child " << p << " of the file is not a part\n";
      return 1;
    }
    for (std::uint64_t m = 0; m < part->ChildCount(); ++m) {
      if (dynamic_cast<const IPolygonMesh*>(producer.Load(part->ChildIdAt(m).Id())) == nullptr) {
        std::cerr << "child " << m << " of part " << p << " is not a polygon mesh\n";
        return 1;
      }
      ++meshes;
    }
  }
  producer.EndProcess();
  std::cout << root.Id().Value() << ' ' << meshes << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: packaged-host FILE.obj [group]\n";
    return 2;
  }
  try {
    return Run(argv[1], argc == 3 ? argv[2] : "");
  } catch (const std::exception& e) {
    std::cerr << "import failed: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "import failed with an exception of an unknown type\n";
  }
  return 1;
}
