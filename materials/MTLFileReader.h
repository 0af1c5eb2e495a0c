#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "text/TextLineReader.h"

namespace Ovrin {

// Reads MTL material libraries into one table: the materials of every
// library read by the same reader collect there, and the first definition of
// a name stays. Understands "newmtl ", "Ns ", "d ", "Tr ", "Tf ", "Ka ", "Kd ",
// "Ks " and "map_Kd " with its options; ignores every other statement.
class MTLFileReader {
 public:
  MTLFileReader();
  ~MTLFileReader();
  MTLFileReader(const MTLFileReader&) = delete;
  MTLFileReader& operator=(const MTLFileReader&) = delete;

  // False only when the file cannot be opened; the table is then unchanged.
  bool Read(const UTF16String& path);
  // The library a file names, in `directory`: by the bytes as written, and
  // when those are not found and not UTF-8, by their Windows-1252 spelling.
  bool ReadNamed(const UTF16String& directory, std::string_view name);
  // The paths ReadNamed tries, in order.
  static std::vector<UTF16String> NamedPaths(const UTF16String& directory, std::string_view name);
  const MTLMaterialTable* MaterialTable() const noexcept { return materialTable.get(); }
  // With a log, the reads that follow note there, with file and line, the
  // statements they do not read and the names defined again.
  void SetDiagnostics(DiagnosticLog* log) noexcept { diagnostics = log; }

 private:
  static std::string ParseNewMtlLine(std::string_view line);
  static double ParseScalarLine(std::string_view line, std::size_t keywordLength) noexcept;
  static std::array<float, 3> ParseColorLine(std::string_view line, std::string_view keyword) noexcept;
  static void ParseMapKdLine(std::string_view line, MTLMaterial& material);
  void NoteNotRead(std::string_view line, std::uint32_t file);
  // Numbers of a statement of `wanted` numbers after its keyword that could
  // not be read.
  void NoteNumbersNotRead(std::string_view line, std::size_t keywordLength, int wanted, std::uint32_t file);

  std::unique_ptr<MTLMaterialTable> materialTable;
  // Libraries already read: reading one again could add nothing, since the
  // first definition of a name stays, so a file naming the same library on
  // every line costs one read of it.
  std::unordered_set<std::string> readPaths;
  TextLineReader lines;
  DiagnosticLog* diagnostics = nullptr;
};

}  // namespace Ovrin
