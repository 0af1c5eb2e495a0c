#include "materials/MTLFileReader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/StringUtil.h"
#include "framework/UnicodeConversion.h"
#include "text/Keyword.h"
#include "text/NumberScan.h"
#include "text/WordStream.h"

namespace Ovrin {
namespace {

// False when the name was defined before: the first definition stays.
bool Store(MTLMaterialTable& table, const std::string& name, const MTLMaterial& material) {
  return name.empty() || table.try_emplace(name, material).second;
}

constexpr std::array<std::string_view, 5> kOtherMaps = {"bump", "disp", "decal", "refl", "norm"};
constexpr std::array<std::string_view, 21> kKnownStatements = {
    "newmtl", "Ns",        "d",  "Tr", "Tf", "Ka", "Kd",  "Ks",    "map_Kd", "Ke", "Ni",
    "illum",  "sharpness", "Pr", "Pm", "Ps", "Pc", "Pcr", "aniso", "anisor", "Tw"};

void Assign(float (&target)[3], const std::array<float, 3>& color) noexcept {
  std::copy(color.begin(), color.end(), target);
}

bool IsNumber(std::string_view word) noexcept {
  const DoubleScan scan = ScanStreamDouble(word);
  return scan.status == ScanStatus::kOk && scan.used == word.size();
}

// The options of a texture map that take a fixed number of words; "-o",
// "-s" and "-t" take one to three numbers and are read apart.
int SkippedWords(std::string_view option) noexcept {
  constexpr std::string_view kOneWord[] = {"-blendu", "-blendv",  "-bm",     "-boost", "-cc",
                                           "-clamp",  "-imfchan", "-texres", "-type"};
  for (std::string_view known : kOneWord) {
    if (option == known) return 1;
  }
  return option == "-mm" ? 2 : -1;
}

// The first word as a number (0 when it is none, as it always was read),
// then up to two more while they are wholly numbers; the values not written
// keep theirs.
void ReadVector(WordStream& stream, double (&values)[3]) noexcept {
  std::string_view word;
  stream.ReadWord(word);
  values[0] = StringUtil::ToDouble(word);
  for (int i = 1; i < 3; ++i) {
    const std::size_t before = stream.Position();
    word = {};
    if (!stream.ReadWord(word) || !IsNumber(word)) {
      stream.Seek(before);
      return;
    }
    values[i] = StringUtil::ToDouble(word);
  }
}

}  // namespace

// Libraries are small: a small block suffices, and the buffer grows for a
// long line.
MTLFileReader::MTLFileReader() : materialTable(std::make_unique<MTLMaterialTable>()), lines(std::size_t{1} << 16) {}

MTLFileReader::~MTLFileReader() = default;

bool MTLFileReader::Read(const UTF16String& path) {
  std::string utf8Path = path.ToUTF8();
  if (readPaths.count(utf8Path) != 0) {
    return true;
  }
  if (!lines.Open(utf8Path)) {
    return false;
  }
  const std::uint32_t file = diagnostics != nullptr ? diagnostics->FileNumber(utf8Path) : 0;
  readPaths.insert(std::move(utf8Path));
  struct CloseLines {
    TextLineReader& source;
    ~CloseLines() { source.Close(); }
  } closing{lines};
  std::string name;
  MTLMaterial material;
  std::uint64_t nameLine = 0;
  const auto store = [&] {
    if (Store(*materialTable, name, material) || diagnostics == nullptr) return;
    diagnostics->Note(DiagnosticKind::kMaterialDefinedTwice, file, nameLine,
                      [&] { return "material " + Quoted(name) + " is defined again; the first definition stays"; });
  };
  const auto noteNumbers = [&](std::string_view line, std::size_t keywordLength, int wanted) {
    if (diagnostics != nullptr) NoteNumbersNotRead(line, keywordLength, wanted, file);
  };
  std::string_view trimmed;
  // Counting the lines costs next to nothing on a material library.
  while (lines.Next<true>(trimmed)) {
    const std::string_view line = lines.Normalized();
    if (IsStatement(line, "newmtl")) {
      store();
      name = ParseNewMtlLine(line);
      Unicode::MakeReadableUTF8(name);
      material = MTLMaterial();
      if (diagnostics != nullptr) nameLine = lines.LineNumber();
    } else if (IsStatement(line, "Ns")) {
      material.shininess = ParseScalarLine(line, 3);
      noteNumbers(line, 2, 1);
    } else if (IsStatement(line, "d")) {
      material.dissolve = ParseScalarLine(line, 2);
      noteNumbers(line, 1, 1);
    } else if (IsStatement(line, "Tr")) {
      material.transparency = ParseScalarLine(line, 3);
      noteNumbers(line, 2, 1);
    } else if (IsStatement(line, "Tf")) {
      Assign(material.transmissionFilter, ParseColorLine(line, "Tf"));
      noteNumbers(line, 2, 3);
    } else if (IsStatement(line, "Ka")) {
      Assign(material.ambient, ParseColorLine(line, "Ka"));
      noteNumbers(line, 2, 3);
    } else if (IsStatement(line, "Kd")) {
      Assign(material.diffuse, ParseColorLine(line, "Kd"));
      noteNumbers(line, 2, 3);
    } else if (IsStatement(line, "Ks")) {
      Assign(material.specular, ParseColorLine(line, "Ks"));
      noteNumbers(line, 2, 3);
    } else if (IsStatement(line, "map_Kd")) {
      ParseMapKdLine(line, material);
    } else if (diagnostics != nullptr) {
      NoteNotRead(line, file);
    }
  }
  store();
  return true;
}

void MTLFileReader::NoteNotRead(std::string_view line, std::uint32_t file) {
  const std::string_view keyword = line.substr(0, std::min(line.find(' '), line.size()));
  const auto known = [](std::string_view word, const auto& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
  };
  if (known(keyword, kKnownStatements)) {
    diagnostics->Note(DiagnosticKind::kMtlStatementNotRead, file, lines.LineNumber(), [&] {
      if (keyword == line) return Quoted(keyword) + " with nothing after it; the line is ignored";
      return Quoted(keyword) + " statement not read: only Ns, d, Tr, Tf, Ka, Kd, Ks and map_Kd are imported";
    });
  } else if (keyword.substr(0, 4) == "map_" || known(keyword, kOtherMaps)) {
    diagnostics->Note(DiagnosticKind::kMtlMapNotRead, file, lines.LineNumber(),
                      [&] { return Quoted(keyword) + " not read: of the texture maps only map_Kd is imported"; });
  } else {
    diagnostics->Note(DiagnosticKind::kMtlUnknownStatement, file, lines.LineNumber(),
                      [&] { return Quoted(keyword) + " is no MTL statement; the line is ignored"; });
  }
}

// Read as the parse reads them: the first number that fails is 0 (or the
// largest value, out of range), and those after it are 0.
void MTLFileReader::NoteNumbersNotRead(std::string_view line, std::size_t keywordLength, int wanted,
                                       std::uint32_t file) {
  WordStream stream(line, keywordLength);
  int read = 0;
  float value = 0.0f;
  std::size_t before = stream.Position();
  while (read < wanted && stream.ReadFloat(value)) {
    ++read;
    before = stream.Position();
  }
  if (read == wanted) return;
  const std::string keyword(line.substr(0, keywordLength));
  WordStream rest(line, before);
  std::string_view word;
  if (!rest.ReadWord(word)) {
    diagnostics->Note(DiagnosticKind::kMtlNumberNotRead, file, lines.LineNumber(), [&] {
      return Quoted(keyword) + " with " + std::to_string(read) + " of " + std::to_string(wanted) +
             " numbers; the missing ones count as 0";
    });
    return;
  }
  const bool outOfRange = ScanStreamFloat(word).status == ScanStatus::kOutOfRange;
  diagnostics->Note(DiagnosticKind::kMtlNumberNotRead, file, lines.LineNumber(), [&] {
    return Quoted(keyword) + " number " + std::to_string(read + 1) + " " + Quoted(word) +
           (outOfRange ? " is out of range; it is read as the largest value" : " is not a number; it counts as 0") +
           (read + 1 < wanted ? ", and those after it as 0" : "");
  });
}

std::string MTLFileReader::ParseNewMtlLine(std::string_view line) {
  WordStream stream(line, 7);
  std::string name;
  std::string_view word;
  while (stream.ReadWord(word)) {
    if (!name.empty()) {
      name += ' ';
    }
    name += word;
  }
  return name;
}

double MTLFileReader::ParseScalarLine(std::string_view line, std::size_t keywordLength) noexcept {
  WordStream stream(line, keywordLength);
  double value = 0.0;
  stream.ReadDouble(value);
  return value;
}

std::array<float, 3> MTLFileReader::ParseColorLine(std::string_view line, std::string_view keyword) noexcept {
  WordStream stream(line, keyword.size());
  std::array<float, 3> color = {0.0f, 0.0f, 0.0f};
  for (float& component : color) {
    stream.ReadFloat(component);  // once failed, the stream writes nothing more
  }
  return color;
}

void MTLFileReader::ParseMapKdLine(std::string_view line, MTLMaterial& material) {
  constexpr std::size_t kKeywordLength = 7;  // "map_Kd "
  WordStream stream(line, kKeywordLength);
  std::string_view token;
  // Options are passed over in a loop, not by recursion: a line of a million
  // "-t" options must not exhaust the stack.
  for (;;) {
    token = {};
    if (!stream.ReadWord(token)) {
      // The options used up every word: the line names no image.
      material.diffuseMap.clear();
      return;
    }
    if (token == "-o" || token == "-s") {
      double values[3] = {0.0, 0.0, 0.0};
      double* const target = token == "-o" ? material.diffuseMapOffset : material.diffuseMapScale;
      if (token == "-s") std::fill(std::begin(values), std::end(values), 1.0);
      ReadVector(stream, values);
      std::copy(std::begin(values), std::end(values), target);
      material.diffuseMapTransformed = true;
    } else if (token == "-t") {
      double turbulence[3] = {0.0, 0.0, 0.0};
      ReadVector(stream, turbulence);
    } else if (const int words = SkippedWords(token); words >= 0) {
      std::string_view skipped;
      for (int i = 0; i < words; ++i) stream.ReadWord(skipped);
    } else {
      break;
    }
  }
  // The name runs from its first word to the end of the line, blanks and all.
  material.diffuseMap.assign(line.substr(stream.Position() - token.size()));
}

std::vector<UTF16String> MTLFileReader::NamedPaths(const UTF16String& directory, std::string_view name) {
  std::vector<UTF16String> paths{directory + UTF16String::FromUTF8(name)};
  // Unpacked by a tool that converted the names from the code page.
  if (!Unicode::IsValidUTF8(name)) {
    std::string readable;
    Unicode::AppendWindows1252AsUTF8(name, readable);
    paths.push_back(directory + UTF16String::FromUTF8(readable));
  }
  return paths;
}

bool MTLFileReader::ReadNamed(const UTF16String& directory, std::string_view name) {
  for (const UTF16String& path : NamedPaths(directory, name)) {
    if (Read(path)) return true;
  }
  return false;
}

}  // namespace Ovrin
