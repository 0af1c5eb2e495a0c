#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ovrin {

// What one fuzz input did. `faults` lists every broken promise of the plug-in
// that the walk saw (an escaped exception, an index a host would read out of
// range, a missing object...); an input is handled soundly when it stays
// empty. The counts tell a test what the input reached.
struct FuzzOutcome {
  static constexpr std::size_t kMaxFaults = 16;

  std::vector<std::string> faults;
  std::size_t meshes = 0;
  std::size_t polygons = 0;
  std::size_t styles = 0;
  std::size_t textures = 0;
  std::size_t events = 0;  // those of a host with the default options
  std::size_t diagnostics = 0;
  std::size_t materials = 0;
  std::size_t vertices = 0;
  // Identifiers that led to an object of another kind (a material named like
  // a mesh): the registry keeps the first object under an identifier.
  std::size_t clashes = 0;

  // The first kMaxFaults are kept; one broken rule tends to repeat per polygon.
  void Fault(std::string text) {
    if (faults.size() < kMaxFaults) faults.push_back(std::move(text));
  }
  bool Sound() const noexcept { return faults.empty(); }
  std::string FaultText() const {
    std::string text;
    for (const std::string& fault : faults) text += fault + "\n";
    return text;
  }
};

}  // namespace Ovrin
