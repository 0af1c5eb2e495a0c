#pragma once

#include <string>

namespace Ovrin {

// The version of the plug-in library this process loaded, read from the
// file name it resolves to (libovrin_obj_producer.so.X.Y.Z); empty when it
// cannot be told.
std::string PlugInVersion();

// What --version shows: the tool's version and the plug-in's.
std::string VersionText();

}  // namespace Ovrin
