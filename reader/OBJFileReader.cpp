#include "reader/OBJFileReader.h"

#include <boost/format.hpp>

#include "framework/LocaleHelper.h"
#include "framework/UTF8String.h"
#include "materials/MTLFileReader.h"
#include "reader/NumberScan.h"
#include "reader/ParseVertexLine.h"
#include "reader/WordStream.h"

namespace Ovrin {
namespace {

// A normalised line begins with the keyword and one blank; the trimmed lines
// of TextLineReader may have a tab there instead.
bool Matches(std::string_view line, std::string_view keyword) noexcept {
  return line.size() > keyword.size() && line.compare(0, keyword.size(), keyword) == 0 &&
         (line[keyword.size()] == ' ' || line[keyword.size()] == '\t');
}

void Increment(std::int32_t& count) noexcept {
  if (count != INT32_MAX) {
    ++count;
  }
}

// An index of the file: 1-based when positive; 0 and below count back from
// the end of what was read so far, so -1 is the latest element and 0 the one
// the next line of that kind will add.
std::int32_t Resolve(std::int32_t index, std::size_t count) noexcept {
  if (index > 0) {
    return index - 1;
  }
  return static_cast<std::int32_t>(static_cast<std::int64_t>(index) + static_cast<std::int64_t>(count));
}

const std::string& DefaultGroupName() {
  static const std::string name = boost::str(boost::format("Group: %1%") % 0);
  return name;
}

}  // namespace

OBJFileReader::OBJFileReader(OBJProducerOptions::HierarchyTypeEnum hierarchyType)
    : modelData(std::make_unique<OBJModelData>()), hierarchy(hierarchyType) {}

OBJFileReader::~OBJFileReader() = default;

const MTLMaterialTable* OBJFileReader::Materials() const noexcept {
  return mtlReader ? mtlReader->MaterialTable() : nullptr;
}

bool OBJFileReader::Read(const UTF16String& path) {
  if (path.IsEmpty()) {
    return false;
  }
  std::size_t separator = path.RFind(u'\\');
  if (separator == UTF16String::npos) {
    separator = path.RFind(u'/');
  }
  directory = separator == UTF16String::npos ? UTF16String() : path.Substr(0, separator + 1);
  const LocaleHelper locale{UTF8String("")};
  if (!CountElements(path)) {
    return false;
  }
  return ParseElements(path);
}

bool OBJFileReader::CountElements(const UTF16String& path) {
  if (!lines.Open(path.ToUTF8())) {
    return false;
  }
  positionCount = textureVertexCount = normalCount = 0;
  std::string_view line;
  while (lines.Next(line)) {
    if (line[0] != 'v') {
      continue;
    }
    if (Matches(line, "v")) {
      Increment(positionCount);
    } else if (Matches(line, "vn")) {
      Increment(normalCount);
    } else if (Matches(line, "vt")) {
      Increment(textureVertexCount);
    }
  }
  lines.Close();
  modelData->positions.reserve(static_cast<std::size_t>(positionCount));
  modelData->normals.reserve(static_cast<std::size_t>(normalCount));
  modelData->textureVertices.reserve(static_cast<std::size_t>(textureVertexCount));
  return true;
}

bool OBJFileReader::ParseElements(const UTF16String& path) {
  if (!lines.Open(path.ToUTF8())) {
    return false;
  }
  const bool groupsHonoured =
      hierarchy == OBJProducerOptions::kGroupHierarchy || hierarchy == OBJProducerOptions::kObjectHierarchy;
  const bool objectsHonoured = hierarchy == OBJProducerOptions::kObjectHierarchy;
  std::string_view line;
  while (lines.Next(line)) {
    switch (line[0]) {
      case 'v':
        if (Matches(line, "v")) {
          ParsePositionLine(line);
        } else if (Matches(line, "vn")) {
          ParseNormalLine(line);
        } else if (Matches(line, "vt")) {
          ParseTextureVertexLine(line);
        }
        break;
      case 'f':
        if (Matches(line, "f")) {
          ParseFaceLine(line);
        }
        break;
      case 'g':
        if (groupsHonoured && Matches(line, "g")) {
          ParseGroupLine(line);
        }
        break;
      case 'o':
        if (objectsHonoured && Matches(line, "o")) {
          ParseObjectLine(line);
        }
        break;
      case 'm':
        if (Matches(line, "mtllib")) {
          // The second attempt at the file name keeps the line's blanks.
          ParseMtlLibLine(lines.Normalized());
        }
        break;
      case 'u':
        if (Matches(line, "usemtl")) {
          ParseUseMtlLine(line);
        }
        break;
      default:
        break;
    }
  }
  lines.Close();
  return true;
}

void OBJFileReader::ParsePositionLine(std::string_view line) {
  modelData->positions.push_back(ParseVertexLine<PolygonVertex>(line, "v "));
}

void OBJFileReader::ParseNormalLine(std::string_view line) {
  modelData->normals.push_back(ParseVertexLine<Normal>(line, "vn "));
}

void OBJFileReader::ParseTextureVertexLine(std::string_view line) {
  modelData->textureVertices.push_back(ParseVertexLine<MeshTextureVertex3D>(line, "vt "));
}

void OBJFileReader::ParseFaceLine(std::string_view line) {
  WordStream stream(line, 2);
  if (!stream.Good()) {
    return;
  }
  corners.clear();
  do {
    corners.push_back(ParseFaceVertex(stream));
  } while (stream.Good());
  if (corners.size() < 3) {
    return;
  }
  OBJModelData& model = *modelData;
  model.faces.Append(corners);
  const std::size_t face = model.faces.size() - 1;
  if (!currentMaterial.empty()) {
    model.faceMaterials.Set(static_cast<std::uint32_t>(face), currentMaterial);
  }
  if (currentGroup >= 0) {
    model.groups[static_cast<std::size_t>(currentGroup)].faceIndices.push_back(static_cast<std::int32_t>(face));
  }
  if (currentObject >= 0) {
    model.objects[static_cast<std::size_t>(currentObject)].faceIndices.push_back(static_cast<std::int32_t>(face));
  }
}

OBJFaceVertex OBJFileReader::ParseFaceVertex(WordStream& stream) const noexcept {
  OBJFaceVertex corner;
  std::string_view word;
  stream.ReadWord(word);
  const OBJModelData& model = *modelData;
  std::size_t pos = 0;
  std::int32_t position = 0;
  std::int32_t texture = 0;
  std::int32_t normal = 0;
  if (ParseIndex(position, word, pos)) {
    corner.position = Resolve(position, model.positions.size());
    if (pos != word.size() && word[pos] == '/') {
      ++pos;
      if (pos != word.size() && word[pos] == '/') {
        ++pos;
        if (ParseIndex(normal, word, pos)) {
          corner.normal = Resolve(normal, model.normals.size());
        }
      } else if (ParseIndex(texture, word, pos)) {
        corner.texture = Resolve(texture, model.textureVertices.size());
        if (pos != word.size() && word[pos] == '/') {
          ++pos;
          if (ParseIndex(normal, word, pos)) {
            corner.normal = Resolve(normal, model.normals.size());
          }
        }
      }
    }
  }
  // Past the file's last element of its kind: the corner has none.
  if (corner.normal >= normalCount) {
    corner.normal = -1;
  }
  if (corner.texture >= textureVertexCount) {
    corner.texture = -1;
  }
  return corner;
}

bool OBJFileReader::ParseIndex(std::int32_t& out, std::string_view word, std::size_t& pos) noexcept {
  const Int32Scan scan = ScanInt32(word.substr(pos));
  if (scan.status != ScanStatus::kOk) {
    return false;
  }
  out = scan.value;
  pos += scan.used;
  return true;
}

std::string_view OBJFileReader::ReadKey(std::string_view line) {
  WordStream stream(line, 2);
  key.clear();
  std::string_view word;
  while (stream.Good()) {
    word = {};
    stream.ReadWord(word);
    if (!key.empty()) {
      key += ' ';
    }
    key += word;
  }
  return word;
}

void OBJFileReader::ParseGroupLine(std::string_view line) {
  OBJModelData& model = *modelData;
  const std::string_view name = ReadKey(line);
  if (!name.empty()) {
    const auto found = groupIndex.find(std::string_view(key));
    if (found != groupIndex.end()) {
      currentGroup = found->second;
      return;
    }
  }
  OBJGroup group;
  if (name.empty()) {
    group.name = group.key = DefaultGroupName();
  } else {
    group.name = name;
    group.key = key;
  }
  currentGroup = static_cast<std::int32_t>(model.groups.size());
  if (hierarchy == OBJProducerOptions::kObjectHierarchy && currentObject >= 0) {
    model.objects[static_cast<std::size_t>(currentObject)].groupIndices.push_back(currentGroup);
  }
  groupIndex.try_emplace(group.key, currentGroup);
  model.groups.push_back(std::move(group));
}

void OBJFileReader::ParseObjectLine(std::string_view line) {
  OBJModelData& model = *modelData;
  const std::string_view name = ReadKey(line);
  if (!name.empty()) {
    const auto found = objectIndex.find(std::string_view(key));
    if (found != objectIndex.end()) {
      currentObject = found->second;
      return;
    }
  }
  OBJObject object;
  if (name.empty()) {
    object.name = object.key = boost::str(boost::format("Object: %1%") % model.objects.size());
  } else {
    object.name = name;
    object.key = key;
  }
  currentObject = static_cast<std::int32_t>(model.objects.size());
  objectIndex.try_emplace(object.key, currentObject);
  model.objects.push_back(std::move(object));
}

void OBJFileReader::ParseUseMtlLine(std::string_view line) {
  WordStream stream(line, 7);
  std::string_view word;
  if (stream.ReadWord(word)) {
    currentMaterial.assign(word);
  }
}

void OBJFileReader::ParseMtlLibLine(std::string_view line) {
  WordStream stream(line, 7);
  std::string_view word;
  stream.ReadWord(word);
  if (!mtlReader) {
    mtlReader = std::make_unique<MTLFileReader>();
  }
  if (mtlReader->Read(directory + UTF16String::FromUTF8(word))) {
    return;
  }
  // A file name with blanks in it: the whole rest of the line.
  mtlReader->Read(directory + UTF16String::FromUTF8(line.substr(7)));
}

}  // namespace Ovrin
