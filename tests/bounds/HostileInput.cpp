/*
 * Builds OBJ and material library texts that are costly to read, one recipe per kind, and lists
 * the kinds for parameterised tests. MakeHostileInput works in memory only: the caller writes
 * `obj` to a file and `mtl` beside it as m.mtl, the name the two material recipes put in their
 * mtllib line. A text is the same on every run, since even the random bytes come from a fixed
 * seed.
 */
#include "tests/bounds/HostileInput.h"

#include <random>

namespace Ovrin {

namespace {

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Adds whole units until `bytes` is reached, so the text may run over by less than one unit: " 1 2
// 3" for 1024 bytes is laid down 171 times and gives 1026. The reserve covers that overshoot.
// `unit` must not be empty, or the loop would not end.
std::string Repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

}  // namespace

// `bytes` may be 0 when a caller wants only the name. The names become parts of test names, so
// they must be distinct and alphanumeric.
HostileInput MakeHostileInput(HostileKind kind, std::size_t bytes) {
  HostileInput input;
  std::string& obj = input.obj;
  switch (kind) {
    case HostileKind::kBlankRun:
      input.name = "BlankRun";
      obj = std::string(kTriangle) + "f 1" + std::string(bytes, ' ') + "2 3\n";
      break;
    case HostileKind::kDistinctGroups:
      input.name = "DistinctGroups";
      input.hierarchy = 1;
      obj = kTriangle;
      for (std::size_t i = 0; obj.size() < bytes; ++i) obj += "g group" + std::to_string(i) + "\nf 1 2 3\n";
      break;
    case HostileKind::kEmptyGroups:
      input.name = "EmptyGroups";
      input.hierarchy = 1;
      obj = std::string(kTriangle) + "f 1 2 3\n";
      // The only face stands before the first group, so no group made here ever owns one.
      for (std::size_t i = 0; obj.size() < bytes; ++i) obj += "g group" + std::to_string(i) + "\n";
      break;
    case HostileKind::kDistinctObjects:
      input.name = "DistinctObjects";
      input.hierarchy = 2;
      obj = kTriangle;
      for (std::size_t i = 0; obj.size() < bytes; ++i) {
        obj += "o object" + std::to_string(i) + "\ng group" + std::to_string(i) + "\nf 1 2 3\n";
      }
      break;
    case HostileKind::kContinuationChain:
      input.name = "ContinuationChain";
      obj = std::string(kTriangle) + "f 1 \\\n" + Repeat("2 \\\n", bytes) + "3\n";
      break;
    case HostileKind::kLongLine:
      input.name = "LongLine";
      obj = std::string(kTriangle) + "c " + std::string(bytes, 'x') + "\nf 1 2 3\n";
      break;
    case HostileKind::kLongFaceLine:
      input.name = "LongFaceLine";
      obj = std::string(kTriangle) + "f" + Repeat(" 1 2 3", bytes) + "\n";
      break;
    case HostileKind::kBinaryGarbage: {
      input.name = "BinaryGarbage";
      std::mt19937 random(20240611);
      obj.resize(bytes);
      for (char& c : obj) c = static_cast<char>(random() & 0xFF);
      break;
    }
    case HostileKind::kNulLines:
      input.name = "NulLines";
      obj = std::string(kTriangle) + Repeat(std::string(99, '\0') + "\n", bytes) + "f 1 2 3\n";
      break;
    case HostileKind::kLongNumbers: {
      input.name = "LongNumbers";
      const std::string digits(10000, '7');
      // A line is 30014 characters long and is never cut, so a request for 1024 bytes still yields
      // one whole line.
      obj = Repeat("v " + digits + " 0." + digits + " -" + digits + "e-9999\n", bytes) + "f 1 2 3\n";
      break;
    }
    case HostileKind::kHugeIndices:
      input.name = "HugeIndices";
      input.hierarchy = 1;
      obj = std::string(kTriangle) + "g huge\n" +
            Repeat("f 99999999999 -99999999999 4294967296 2147483647 -2147483648 1/2147483647/2147483647 2 3\n", bytes);
      break;
    case HostileKind::kDistinctMaterials:
      input.name = "DistinctMaterials";
      obj = std::string("mtllib m.mtl\n") + kTriangle;
      // Only the OBJ text is measured. The library grows with it and ends nearly twice as long:
      // material0 takes 25 bytes here and 47 there.
      for (std::size_t i = 0; obj.size() < bytes; ++i) {
        const std::string name = "material" + std::to_string(i);
        obj += "usemtl " + name + "\nf 1 2 3\n";
        input.mtl += "newmtl " + name + "\nKd 1 0 0\nmap_Kd " + name + ".png\n";
      }
      break;
    case HostileKind::kLongMaterialNames: {
      input.name = "LongMaterialNames";
      const std::string name(bytes / 4, 'm');
      obj = std::string("mtllib m.mtl\n") + kTriangle + "usemtl " + name + "\nf 1 2 3\n";
      input.mtl = "newmtl " + name + "\nmap_Kd " + name + ".png\n";
      break;
    }
  }
  return input;
}

const std::vector<HostileKind>& AllHostileKinds() {
  // A new kind must be listed here too, or the tests instantiated from this list will not run it.
  static const std::vector<HostileKind> kinds = {
      HostileKind::kBlankRun,          HostileKind::kDistinctGroups,    HostileKind::kEmptyGroups,
      HostileKind::kDistinctObjects,   HostileKind::kContinuationChain, HostileKind::kLongLine,
      HostileKind::kLongFaceLine,      HostileKind::kBinaryGarbage,     HostileKind::kNulLines,
      HostileKind::kLongNumbers,       HostileKind::kHugeIndices,       HostileKind::kDistinctMaterials,
      HostileKind::kLongMaterialNames,
  };
  return kinds;
}

}  // namespace Ovrin
