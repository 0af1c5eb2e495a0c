#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ovrin {

// Files that make a careless reader quadratic or greedy, generated at a size
// of about `bytes`: the OBJ text, the material library it names ("m.mtl",
// possibly empty) and the hierarchy option that makes the most of them.
enum class HostileKind {
  kBlankRun,           // one face line with a run of blanks in it
  kDistinctGroups,     // a group per face, each with its own name
  kEmptyGroups,        // groups without faces
  kDistinctObjects,    // an object and a group per face
  kContinuationChain,  // one face continued over every line of the file
  kLongLine,           // one line of an unknown statement
  kLongFaceLine,       // one face with as many corners as the line holds
  kBinaryGarbage,      // random bytes
  kNulLines,           // lines of NUL bytes
  kLongNumbers,        // coordinates of ten thousand digits
  kHugeIndices,        // indices beyond 32 bits and far past the last vertex
  kDistinctMaterials,  // a material, with its own image, per face
  kLongMaterialNames,  // material and image names as long as lines get
};

struct HostileInput {
  std::string name;
  std::string obj;
  std::string mtl;
  int hierarchy = 0;
};

HostileInput MakeHostileInput(HostileKind kind, std::size_t bytes);

const std::vector<HostileKind>& AllHostileKinds();

}  // namespace Ovrin
