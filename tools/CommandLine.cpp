#include "tools/CommandLine.h"

#include <charconv>
#include <ostream>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

namespace Ovrin {

namespace {

// "none", "group" and "object" name the producer's three settings; any other
// integer is passed on as it stands, as a host may do.
bool ReadHierarchy(const std::string& text, std::int32_t& value) {
  if (text == "none") {
    value = 0;
  } else if (text == "group") {
    value = 1;
  } else if (text == "object") {
    value = 2;
  } else {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
  }
  return true;
}

}  // namespace

std::optional<InspectOptions> ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                               int& status) {
  InspectOptions options;
  CLI::App app(
      "Imports an OBJ file with the OBJ producer plug-in and reports every object it makes and every\n"
      "answer of their queries: the tree from the root, meshes, render styles, textures, the events\n"
      "the plug-in sends, and the model size.\n\n"
      "Exit status: 0 success, 1 the file does not exist or cannot be read (what the plug-in made of\n"
      "it is still shown), 2 bad use, 3 the plug-in threw an exception (reported with the rest).",
      "obj-inspect");
  app.set_version_flag("--version", "obj-inspect " OVRIN_VERSION);
  app.add_option("--hierarchy", options.hierarchyText,
                 "How groups and objects become meshes: none (one mesh), group, object, or any integer")
      ->type_name("none|group|object|N")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::int32_t value = 0;
            return ReadHierarchy(text, value) ? std::string() : "expected none, group, object or an integer";
          },
          "", "hierarchy"));
  app.add_option("--unit", options.unit, "Length unit handed to the producer (any integer)")->type_name("N");
  app.add_option("--threads", options.threads,
                 "Threads the import may use: 0 (the default) as many as the process may, 1 the calling thread "
                 "alone, N at most N")
      ->type_name("N");
  app.add_flag("--json", options.json, "Write one JSON document instead of the summary");
  app.add_flag("--detail", options.detail,
               "Also list every vertex, normal, texture vertex, polygon and per-polygon style index");
  app.add_flag("--size", options.size, "Also report OBJProducer::ModelSize");
  app.add_flag("--size-only", options.sizeOnly, "Report only OBJProducer::ModelSize, without an import");
  CLI::Option* file =
      app.add_option("FILE", options.file, "The OBJ file (default: the example model)")->type_name("FILE.obj");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    status = app.exit(error, out, err) == 0 ? kStatusSuccess : kStatusBadUse;
    return std::nullopt;
  }
  ReadHierarchy(options.hierarchyText, options.hierarchy);
  if (file->count() == 0) options.file = OVRIN_EXAMPLE_MODEL;
  status = kStatusSuccess;
  return options;
}

}  // namespace Ovrin
