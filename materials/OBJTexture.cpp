#include "materials/OBJTexture.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "framework/EventManager.h"
#include "framework/ExceptionEvent.h"
#include "framework/GeneralException.h"
#include "framework/ObjectCollector.h"
#include "framework/StringUtil.h"
#include "framework/UnicodeConversion.h"
#include "producer/OBJProducerImpl.h"

namespace Ovrin {

namespace {

struct ImageTypeEntry {
  std::string_view extension;
  ImageTypeEnum type;
};

constexpr std::array<ImageTypeEntry, 15> kImageTypes = {{
    {"rgb", kImageTypeRGB},
    {"rgba", kImageTypeRGBA},
    {"jpg", kImageTypeJPEG},
    {"jpeg", kImageTypeJPEG},
    {"png", kImageTypePNG},
    {"tif", kImageTypeTIFF},
    {"tiff", kImageTypeTIFF},
    {"bmp", kImageTypeBMP},
    {"gif", kImageTypeGIF},
    {"sgi", kImageTypeSGI},
    {"als", kImageTypeALS},
    {"tga", kImageTypeTGA},
    {"hdr", kImageTypeHDR},
    {"exr", kImageTypeEXR},
    {"iff", kImageTypeIFF},
}};

// Any kind of entry counts, directories included. A status that cannot be
// had (a name too long for the file system, a loop of links, a directory
// that may not be searched) means the host cannot open the image either, so
// it is treated as missing rather than thrown out of a query.
bool ImageExists(const UTF16String& path) {
  const std::string bytes = path.ToUTF8();
  // The system would only see the text before a NUL: some other file.
  if (bytes.find('\0') != std::string::npos) return false;
  boost::system::error_code error;
  const boost::filesystem::file_type type = boost::filesystem::status(boost::filesystem::path(bytes), error).type();
  return type != boost::filesystem::status_error && type != boost::filesystem::file_not_found;
}

// The event names the texture and every path tried, so that a host can say
// which file to bring.
void ReportMissingImage(const EventManager* events, const UTF8String& textureId, std::vector<UTF8String> pathsTried) {
  if (events == nullptr) return;
  GeneralException exception(UTF8String("Texture referencing image is not existed."));
  exception.SetReporter(kRoleProducer);
  const auto event = std::make_unique<ExceptionEvent>(kEventException, exception, textureId, std::move(pathsTried));
  events->ReportEvent(event.get());
}

}  // namespace

OBJTexture::OBJTexture(const OBJProducerImpl& textureRun, const UTF8String& textureId, const UTF16String& fullImagePath,
                       const MTLMaterial& mapMaterial, const UTF16String& readableImagePath)
    : run(textureRun),
      id(textureId),
      imagePath(fullImagePath),
      readablePath(readableImagePath),
      material(mapMaterial) {}

OBJTexture::~OBJTexture() = default;

UTF8String OBJTexture::ObjectId() const { return id; }

UTF16String OBJTexture::ObjectName() const { return StringUtil::ExtractFileNameNoExtension(ShownPath()); }

IsValueSpecifiedEnum OBJTexture::TextureKind(TextureKindEnum& kind) const {
  if (imagePath.IsEmpty()) return kValueNotSpecified;
  kind = kTextureKindImage;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJTexture::ImagePath(UTF16String& path) const {
  if (imagePath.IsEmpty()) return kValueNotSpecified;
  std::vector<UTF8String> tried;
  for (const UTF16String* candidate : {&imagePath, &readablePath}) {
    if (candidate->IsEmpty()) continue;
    if (ImageExists(*candidate)) {
      path = *candidate;
      return kValueSpecified;
    }
    tried.emplace_back(candidate->ToUTF8());
  }
  ReportMissingImage(run.eventManager, id, std::move(tried));
  return kValueNotSpecified;
}

IsValueSpecifiedEnum OBJTexture::ImageData(const unsigned char*& /*bytes*/, std::uint64_t& /*size*/) const {
  return kValueNotSpecified;
}

IsValueSpecifiedEnum OBJTexture::ImageDimensions(std::uint32_t& /*width*/, std::uint32_t& /*height*/) const {
  return kValueNotSpecified;
}

IsValueSpecifiedEnum OBJTexture::ImageType(ImageTypeEnum& type) const {
  // The dot is looked for in the whole path: a file without extension in a
  // directory such as "maps.v2" yields "v2/name", which names no type.
  const UTF16String& shown = ShownPath();
  const std::size_t dot = shown.RFind(u'.');
  if (dot == UTF16String::npos || shown.Length() < 2) return kValueNotSpecified;
  const UTF8String extension = UTF8String(shown.Substr(dot + 1)).ToLower();
  for (const ImageTypeEntry& entry : kImageTypes) {
    if (extension.View() == entry.extension) {
      type = entry.type;
      return kValueSpecified;
    }
  }
  return kValueNotSpecified;
}

IsValueSpecifiedEnum OBJTexture::WrapMode(TextureWrapEnum& /*u*/, TextureWrapEnum& /*v*/) const {
  return kValueNotSpecified;
}

IsValueSpecifiedEnum OBJTexture::UVOffset(double& u, double& v) const {
  if (!material.diffuseMapTransformed) return kValueNotSpecified;
  u = material.diffuseMapOffset[0];
  v = material.diffuseMapOffset[1];
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJTexture::UVRotation(double& /*radians*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::UVScale(double& u, double& v) const {
  if (!material.diffuseMapTransformed) return kValueNotSpecified;
  u = material.diffuseMapScale[0];
  v = material.diffuseMapScale[1];
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJTexture::BlendMode(TextureBlendEnum& /*mode*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::BlendColor(Color& /*color*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::Channel(TextureChannelEnum& /*channel*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::Projection(TextureProjectionEnum& /*projection*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::Intensity(double& /*intensity*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::BumpMultiplier(double& /*multiplier*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::IsEnvironmentMap(bool& /*environment*/) const { return kValueNotSpecified; }

IsValueSpecifiedEnum OBJTexture::TextureTransform(double (&/*matrix*/)[9]) const { return kValueNotSpecified; }

namespace {

// The name is always taken relative to the OBJ file's directory, and
// libraries written on either system mix both separators.
UTF16String ImagePathIn(const UTF16String& directory, std::string_view name) {
  std::u16string path = directory.Str();
  path += u'/';
  Unicode::AppendUTF8AsUTF16(name, path);
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return UTF16String(std::move(path));
}

}  // namespace

UTF8String CreateTexture(OBJProducerImpl& run, const UTF8String& styleId, const MTLMaterial& material,
                         const UTF16String& directory) {
  const std::string& written = material.diffuseMap;
  if (written.empty()) return UTF8String();
  std::string readable = written;
  Unicode::MakeReadableUTF8(readable);

  // The name as written, directories and backslashes included: two materials
  // sharing an image get a texture each.
  UTF8String textureId = styleId;
  textureId.Append(std::string_view("_"));
  textureId.Append(std::string_view(readable));

  ObjectCollector& collector = *run.collector;
  if (collector.HasObject(textureId)) return textureId;

  const UTF16String readablePath = readable == written ? UTF16String() : ImagePathIn(directory, readable);
  auto texture = std::make_unique<OBJTexture>(run, textureId, ImagePathIn(directory, written), material, readablePath);
  collector.AddObject(texture.release());
  run.textureIds->AddWithUniquenessCheck(textureId);
  return textureId;
}

}  // namespace Ovrin
