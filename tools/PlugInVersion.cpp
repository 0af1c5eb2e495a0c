/*
 * Finds the plug-in library among the objects the dynamic linker has mapped, resolves its path
 * through symbolic links, and takes as version what follows the library name in the resolved file
 * name.
 */
#include "tools/PlugInVersion.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include <link.h>

namespace Ovrin {

namespace {

constexpr std::string_view kLibrary = "libovrin_obj_producer.so";

}  // namespace

std::string PlugInVersion() {
  std::string loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find(kLibrary) == std::string_view::npos) return 0;
        *static_cast<std::string*>(data) = std::string(name);
        // A nonzero return ends the iteration at the first match.
        return 1;
      },
      &loaded);
  if (loaded.empty()) return {};
  std::error_code error;
  const std::string file = std::filesystem::canonical(loaded, error).filename().string();
  // The name must go on past the separator: libovrin_obj_producer.so.1.2 yields 1.2, the bare
  // library name nothing.
  if (error || file.size() <= kLibrary.size() + 1 || file.compare(0, kLibrary.size(), kLibrary) != 0) return {};
  return file.substr(kLibrary.size() + 1);
}

std::string VersionText() {
  const std::string plugIn = PlugInVersion();
  return "obj-inspect " OVRIN_VERSION "\nplug-in " + std::string(kLibrary) + " " +
         (plugIn.empty() ? std::string("(version unknown)") : plugIn);
}

}  // namespace Ovrin
