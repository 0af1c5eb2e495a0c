#include "objects/OBJFileNames.h"

#include <boost/filesystem/path.hpp>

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

}  // namespace Ovrin
