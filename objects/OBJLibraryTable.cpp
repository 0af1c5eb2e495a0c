/*
 * Passes library reads to one MTL reader, whose table then answers whether a material name is
 * defined.
 */
#include "objects/OBJLibraryTable.h"

namespace Ovrin {

bool OBJLibraryTable::ReadLibrary(const UTF16String& directory, std::string_view fileName) {
  return libraries.ReadNamed(directory, fileName);
}

bool OBJLibraryTable::Defines(const std::string& materialName) const {
  return libraries.MaterialTable()->count(materialName) != 0;
}

}  // namespace Ovrin
