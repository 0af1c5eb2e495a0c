/*
 * Turns obj-inspect's arguments into an InspectOptions with CLI11: each option is bound to a field
 * of one local struct, the parse fills the fields, and the hierarchy text is converted to its
 * integer afterwards. ReadHierarchy serves both as the validator during the parse and as that
 * conversion, so the two accept the same spellings. The status is set on each path that returns,
 * and a result without a value means the run ends with it.
 */
#include "tools/CommandLine.h"

#include <charconv>
#include <ostream>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "tools/PlugInVersion.h"

namespace Ovrin {

namespace {

// "none", "group" and "object" name the producer's three settings; any other
// integer is passed on as it stands, as a host may do.
bool ReadHierarchy(const std::string& text, std::int32_t& value) {
  // Names match exactly, case included; other text has to pass as an integer.
  if (text == "none") {
    value = 0;
  } else if (text == "group") {
    value = 1;
  } else if (text == "object") {
    value = 2;
  } else {
    // from_chars takes a minus sign but no plus sign or leading space, and reports a number beyond
    // 32 bits as an error. The stop == end test refuses trailing characters: "-3" gives -3, while
    // "2x" stops at the x and is refused.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
  }
  return true;
}

// The exit statuses in this text repeat the values of InspectStatus by hand, so a change to one
// needs the other changed too.
constexpr const char* kDescription =
    "Imports an OBJ file with the OBJ producer plug-in and reports every object it makes and every\n"
    "answer of their queries: the tree from the root, meshes (counts, triangles, quads, larger and\n"
    "degenerate polygons, bounding box of the positions used), render styles, textures with the\n"
    "events their images raised, the import's time and peak memory, and the model size.\n"
    "Output is written as the tree is walked; --json writes the document described in\n"
    "obj-inspect.schema.json (installed in share/ovrin_obj_producer/ with an example model).\n\n"
    "Exit status: 0 success; 1 the file does not exist, is not a regular file or cannot be read\n"
    "(what the plug-in made of a missing or unreadable file is still shown); 2 bad use; 3 the\n"
    "plug-in threw an exception (reported with the rest); 4 the output could not be written in\n"
    "full (a full disk; a pipe its reader closed, when SIGPIPE is ignored), said on standard error.";

}  // namespace

std::optional<InspectOptions> ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                               int& status) {
  // The calls below bind to these fields by reference, so the struct has to stay in place until
  // the parse is done.
  InspectOptions options;
  CLI::App app(kDescription, "obj-inspect");
  app.set_version_flag(
      "--version", [] { return VersionText(); }, "Show the version of the tool and of the plug-in library it loaded");
  app.add_option("--hierarchy", options.hierarchyText,
                 "How groups and objects become meshes, as the plug-in's hierarchy setting: none or 0, one mesh for "
                 "the file; group or 1, a mesh per group; object or 2, a mesh per object with a face segment per "
                 "group in it. Any other integer is handed over as it is; the plug-in treats it as none")
      ->type_name("none|group|object|N")
      ->check(CLI::Validator(
          [](std::string& text) {
            // A CLI11 validator answers an empty string for accepted text and the error message
            // otherwise. The number is dropped here, as the option stores the text itself.
            std::int32_t value = 0;
            return ReadHierarchy(text, value) ? std::string() : "expected none, group, object or an integer";
          },
          "", "hierarchy"));
  app.add_option("--unit", options.unit,
                 "The length unit handed to the plug-in, which every mesh answers as its length unit: 0 unknown, "
                 "1 millimetre, 2 centimetre, 3 metre, 4 inch, 5 foot; any other integer is passed on unchanged")
      ->type_name("N");
  app.add_option("--threads", options.threads,
                 "Threads the import, and the element lists of --detail --json, may use: 0 (the default) as many "
                 "as the process may, 1 the calling thread alone, N at most N; the tree and the report are the same "
                 "whatever the number")
      ->type_name("N");
  CLI::Option* json = app.add_flag("--json", options.json, "Write one JSON document instead of the summary");
  CLI::Option* detail =
      app.add_flag("--detail", options.detail,
                   "Also list every vertex, normal, texture vertex, polygon, face segment index and per-polygon "
                   "style index; the summary's lists are then complete");
  app.add_flag("--quiet", options.quiet, "Counts only: one line per mesh and the totals")
      ->excludes(json)
      ->excludes(detail);
  app.add_flag("--size", options.size, "Also report OBJProducer::ModelSize");
  app.add_flag("--size-only", options.sizeOnly, "Report only OBJProducer::ModelSize, without an import");
  app.add_option("FILE", options.file,
                 "The OBJ file, or - for standard input (read through a temporary copy, so without its material "
                 "libraries)")
      ->type_name("FILE.obj");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 raises --help and --version as parse errors as well; exit prints their text to out and
    // answers 0. Its other codes are folded into kStatusBadUse, so the library's own numbers do
    // not become exit statuses.
    status = app.exit(error, out, err) == 0 ? kStatusSuccess : kStatusBadUse;
    return std::nullopt;
  }
  // An empty FILE argument counts as given and passes; only its absence ends here, with the help
  // on err.
  if (options.file.empty() && app.count("FILE") == 0) {
    err << app.help();
    status = kStatusBadUse;
    return std::nullopt;
  }
  // The answer can be ignored: text from the command line has passed the validator, and the
  // default "none" gives 0.
  ReadHierarchy(options.hierarchyText, options.hierarchy);
  status = kStatusSuccess;
  return options;
}

}  // namespace Ovrin
