#include "objects/OBJFileId.h"

#include <boost/filesystem/path.hpp>

#include "framework/IMaterialTexture.h"
#include "framework/IRenderStyle.h"
#include "framework/UnicodeConversion.h"

namespace Ovrin {

UTF8String LowerCaseFileName(const UTF16String& path) {
  // The path goes to the file system library as UTF-8 bytes: its wide
  // conversion would follow the process locale and fail on "Café.OBJ" in
  // the "C" locale.
  const boost::filesystem::path fsPath(path.ToUTF8());
  std::string name = fsPath.filename().string();
  Unicode::MakeReadableUTF8(name);
  return UTF8String(UTF16String::FromUTF8(name).ToLower());
}

UTF16String ReadableName(const UTF16String& name) {
  std::string bytes = name.ToUTF8();
  Unicode::MakeReadableUTF8(bytes);
  return UTF16String::FromUTF8(bytes);
}

void RegisterTreeObject(ObjectCollector& collector, std::unique_ptr<IObject> object) {
  const UTF8String id = object->ObjectId();
  const IObject* holder = collector.QueryObject(id);
  if (dynamic_cast<const IRenderStyle*>(holder) != nullptr ||
      dynamic_cast<const IMaterialTexture*>(holder) != nullptr) {
    collector.Dispose(id);
  }
  collector.AddObject(object.release());
}

}  // namespace Ovrin
