/*
 * Reads one input twice as a material library and notes a fault if a read fails, a stored name is
 * malformed or the second read alters the table. RunMTL copies the table between the reads and
 * SameTable compares the copy with the final state, while RunMTLInput turns an escaping exception
 * into a fault.
 */
#include <bit>
#include <cstring>
#include <exception>
#include <string>

#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzScratch.h"
#include "materials/MTLFileReader.h"
#include "materials/MTLMaterial.h"

namespace Ovrin {

namespace {

// Bit for bit, so that NaN values read from the file compare equal to
// themselves.
template <class Value, std::size_t n>
bool SameBits(const Value (&a)[n], const Value (&b)[n]) {
  // The parameters are references to arrays, so sizeof gives the full size in bytes; arrays of
  // different lengths do not compile.
  return std::memcmp(a, b, sizeof(a)) == 0;
}
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The fields are listed by hand: one added to MTLMaterial must be added here too, or a change to
// it goes unnoticed.
bool SameMaterial(const MTLMaterial& a, const MTLMaterial& b) {
  return SameBits(a.ambient, b.ambient) && SameBits(a.diffuse, b.diffuse) && SameBits(a.specular, b.specular) &&
         SameBits(a.shininess, b.shininess) && SameBits(a.dissolve, b.dissolve) &&
         SameBits(a.transmissionFilter, b.transmissionFilter) && SameBits(a.transparency, b.transparency) &&
         a.diffuseMap == b.diffuseMap && a.diffuseMapTransformed == b.diffuseMapTransformed &&
         SameBits(a.diffuseMapOffset, b.diffuseMapOffset) && SameBits(a.diffuseMapScale, b.diffuseMapScale);
}

bool SameTable(const MTLMaterialTable& a, const MTLMaterialTable& b) {
  if (a.size() != b.size()) return false;
  // Pairs entries by position, so names must come in the same order. Testing one iterator is
  // enough, as the sizes are equal.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !SameMaterial(i->second, j->second)) return false;
  }
  return true;
}

void RunMTL(std::span<const std::uint8_t> input, FuzzOutcome& outcome) {
  const std::string path = FuzzScratch::Instance().Write("lib.mtl", input);
  MTLFileReader reader;
  if (!reader.Read(UTF16String::FromUTF8(path))) {
    outcome.Fault("Read of an existing library answers false");
    return;
  }
  const MTLMaterialTable* table = reader.MaterialTable();
  if (!table) {
    outcome.Fault("no material table after Read");
    return;
  }
  for (const auto& [name, material] : *table) {
    // "a b" passes, while " a" and "a  b" are faults.
    if (name.empty()) outcome.Fault("a material without a name was stored");
    // A name is the words of its line joined by single blanks.
    if (!name.empty() && (name.front() == ' ' || name.back() == ' ' || name.find("  ") != std::string::npos ||
                          name.find_first_of("\t\n\v\f\r") != std::string::npos)) {
      outcome.Fault("material name \"" + name + "\" has stray blanks");
    }
    (void)material;
  }
  outcome.materials = table->size();

  // Every name of the second read is in the table already, and the first
  // definition of a name stays.
  const MTLMaterialTable first = *table;
  // The comparison needs the state before this read, hence a copy and not the pointer.
  if (!reader.Read(UTF16String::FromUTF8(path))) outcome.Fault("the second Read answers false");
  if (!SameTable(first, *reader.MaterialTable())) outcome.Fault("reading the library again changed the table");
}

}  // namespace

FuzzOutcome RunMTLInput(std::span<const std::uint8_t> input) {
  FuzzOutcome outcome;
  try {
    RunMTL(input, outcome);
  } catch (const std::exception& error) {
    outcome.Fault(std::string("exception escaped Read: ") + error.what());
  }
  return outcome;
}

}  // namespace Ovrin
