#include "materials/MTLFileReader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/StringUtil.h"
#include "reader/WordStream.h"

namespace Ovrin {
namespace {

bool StartsWith(std::string_view line, std::string_view keyword) noexcept {
  return line.compare(0, keyword.size(), keyword) == 0;
}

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
  lines.CountLines(diagnostics != nullptr);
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
  std::string_view trimmed;
  while (lines.Next(trimmed)) {
    const std::string_view line = lines.Normalized();
    if (StartsWith(line, "newmtl ")) {
      store();
      name = ParseNewMtlLine(line);
      material = MTLMaterial();
      if (diagnostics != nullptr) nameLine = lines.LineNumber();
    } else if (StartsWith(line, "Ns ")) {
      material.shininess = ParseScalarLine(line, 3);
    } else if (StartsWith(line, "d ")) {
      material.dissolve = ParseScalarLine(line, 2);
    } else if (StartsWith(line, "Tr ")) {
      material.transparency = ParseScalarLine(line, 3);
    } else if (StartsWith(line, "Tf ")) {
      Assign(material.transmissionFilter, ParseColorLine(line, "Tf"));
    } else if (StartsWith(line, "Ka ")) {
      Assign(material.ambient, ParseColorLine(line, "Ka"));
    } else if (StartsWith(line, "Kd ")) {
      Assign(material.diffuse, ParseColorLine(line, "Kd"));
    } else if (StartsWith(line, "Ks ")) {
      Assign(material.specular, ParseColorLine(line, "Ks"));
    } else if (StartsWith(line, "map_Kd ")) {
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
  double u = 0.0;
  double v = 0.0;
  double w = 0.0;
  while (ParseMapOption(stream, token, u, v, w)) {
    double* target = token == "-o" ? material.diffuseMapOffset : material.diffuseMapScale;
    target[0] = u;
    target[1] = v;
    target[2] = w;
    material.diffuseMapTransformed = true;
  }
  if (token.empty()) {
    // The options used up every word: the line names no image.
    material.diffuseMap.clear();
    return;
  }
  // The name runs to the end of the line, blanks and all. It is searched
  // after the keyword, so that a name such as "d" is not found inside it.
  material.diffuseMap.assign(line.substr(line.find(token, kKeywordLength)));
}

bool MTLFileReader::ParseMapOption(WordStream& stream, std::string_view& token, double& u, double& v,
                                   double& w) noexcept {
  // Options taking words that are skipped are passed over in a loop, not by
  // recursion: a line of a million "-t" options must not exhaust the stack.
  for (;;) {
    token = {};
    if (!stream.ReadWord(token)) {
      return false;
    }
    std::string_view skipped;
    if (token == "-blendu" || token == "-blendv" || token == "-cc" || token == "-clamp" || token == "-t" ||
        token == "-texres") {
      stream.ReadWord(skipped);
      continue;
    }
    if (token == "-mm") {
      stream.ReadWord(skipped);
      stream.ReadWord(skipped);
      continue;
    }
    if (token == "-o" || token == "-s") {
      double* values[3] = {&u, &v, &w};
      for (double* value : values) {
        std::string_view word;
        stream.ReadWord(word);
        *value = StringUtil::ToDouble(word);
      }
      return true;
    }
    return false;
  }
}

}  // namespace Ovrin
