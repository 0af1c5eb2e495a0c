#include "materials/OBJTexture.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "framework/EventManager.h"
#include "framework/ExceptionEvent.h"
#include "framework/GeneralException.h"
#include "framework/ObjectCollector.h"
#include "framework/StringUtil.h"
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

void ReportMissingImage(const EventManager* events) {
  if (events == nullptr) return;
  GeneralException exception(UTF8String("Texture referencing image is not existed."));
  exception.SetReporter(kRoleProducer);
  const auto event = std::make_unique<ExceptionEvent>(kEventException, exception);
  events->ReportEvent(event.get());
}

}  // namespace

OBJTexture::OBJTexture(const OBJProducerImpl& textureRun, const UTF8String& textureId, const UTF16String& fullImagePath,
                       const MTLMaterial& mapMaterial)
    : run(textureRun), id(textureId), imagePath(fullImagePath), material(mapMaterial) {}

OBJTexture::~OBJTexture() = default;

UTF8String OBJTexture::ObjectId() const { return id; }

UTF16String OBJTexture::ObjectName() const { return StringUtil::ExtractFileNameNoExtension(imagePath); }

IsValueSpecifiedEnum OBJTexture::TextureKind(TextureKindEnum& kind) const {
  if (imagePath.IsEmpty()) return kValueNotSpecified;
  kind = kTextureKindImage;
  return kValueSpecified;
}

IsValueSpecifiedEnum OBJTexture::ImagePath(UTF16String& path) const {
  if (imagePath.IsEmpty()) return kValueNotSpecified;
  if (!ImageExists(imagePath)) {
    ReportMissingImage(run.eventManager);
    return kValueNotSpecified;
  }
  path = imagePath;
  return kValueSpecified;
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
  const std::size_t dot = imagePath.RFind(u'.');
  if (dot == UTF16String::npos || imagePath.Length() < 2) return kValueNotSpecified;
  const UTF8String extension = UTF8String(imagePath.Substr(dot + 1)).ToLower();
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

UTF8String CreateTexture(OBJProducerImpl& run, const UTF8String& materialName, const MTLMaterial& material,
                         const UTF16String& directory) {
  const UTF16String fileName = UTF16String::FromUTF8(material.diffuseMap);
  if (fileName.IsEmpty()) return UTF8String();

  // The name as written, directories and backslashes included: two materials
  // sharing an image get a texture each.
  UTF8String textureId = materialName;
  textureId.Append(std::string_view("_"));
  textureId.Append(UTF8String(fileName));

  ObjectCollector& collector = *run.collector;
  if (collector.HasObject(textureId)) return textureId;

  // Libraries written on either system mix both separators; the name is
  // always taken relative to the OBJ file's directory.
  std::u16string fullPath = directory.Str();
  fullPath += u'\\';
  fullPath += fileName.Str();
  std::replace(fullPath.begin(), fullPath.end(), u'\\', u'/');

  auto texture = std::make_unique<OBJTexture>(run, textureId, UTF16String(std::move(fullPath)), material);
  collector.AddObject(texture.release());
  run.textureIds->AddWithUniquenessCheck(textureId);
  return textureId;
}

}  // namespace Ovrin
