#pragma once

#include <string>
#include <string_view>

#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/UTF16String.h"

namespace Ovrin {

// What the reader asks of whoever reads the material libraries an OBJ file
// names. Each name of an "mtllib" line is handed over as the line is read
// (whether one could be read decides how the rest of the line is taken), and
// once the whole file is read the reader asks which material names exist.
class OBJMaterialLibraries {
 public:
  // Reads the library of that file name in directory; false when it cannot
  // be opened.
  virtual bool ReadLibrary(const UTF16String& directory, std::string_view fileName) = 0;
  // Whether a library read so far defines the material.
  virtual bool Defines(const std::string& materialName) const = 0;
  // The paths ReadLibrary tries for that file name, in order, for an account
  // of a library that could not be read.
  virtual std::vector<UTF16String> PathsTried(const UTF16String& directory, std::string_view fileName) const {
    return {directory + UTF16String::FromUTF8(fileName)};
  }
  // Where the libraries read from now on note what they do not take as
  // written; null, the default, nowhere.
  virtual void SetDiagnostics(DiagnosticLog* log) { (void)log; }

 protected:
  ~OBJMaterialLibraries() = default;
};

}  // namespace Ovrin
