#include "objects/OBJFileId.h"

#include <boost/filesystem/path.hpp>

namespace Ovrin {

UTF8String LowerCaseFileName(const UTF16String& path) {
  // The path goes to the file system library as UTF-8 bytes: its wide
  // conversion would follow the process locale and fail on "Café.OBJ" in
  // the "C" locale.
  const boost::filesystem::path fsPath(path.ToUTF8());
  return UTF8String(UTF16String::FromUTF8(fsPath.filename().string()).ToLower());
}

}  // namespace Ovrin
