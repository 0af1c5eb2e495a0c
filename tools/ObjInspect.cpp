// obj-inspect: a host of the OBJ producer plug-in that shows what the plug-in
// makes of one OBJ file. It uses the plug-in only through its public
// interface, as any host would.

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>
#include <sys/resource.h>

#include "framework/Exception.h"
#include "framework/FileException.h"
#include "framework/IdSet.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"
#include "tools/CommandLine.h"
#include "tools/EventLog.h"
#include "tools/InspectOptions.h"
#include "tools/JsonReport.h"
#include "tools/Output.h"
#include "tools/PlugInVersion.h"
#include "tools/SummaryReport.h"
#include "tools/TextEscape.h"
#include "tools/TreeInspector.h"

namespace Ovrin {
namespace {

struct Readability {
  std::optional<std::string> reason;  // why the file cannot be imported, if it cannot
  bool mayOpen = true;                // false for a pipe or device: opening may wait for ever
};

Readability CheckFile(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return {"does not exist"};
  if (error) return {"cannot be read: " + error.message()};
  if (std::filesystem::is_directory(status)) return {"is a directory"};
  if (!std::filesystem::is_regular_file(status)) return {"is not a regular file", false};
  if (!std::ifstream(file, std::ios::binary)) return {"cannot be read"};
  return {};
}

// Standard input copied to a file of its own, for "-": the plug-in maps
// the file it reads. Material libraries are looked for beside the copy, so
// none is found. Removed with the object.
class StandardInputCopy {
 public:
  StandardInputCopy() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "obj-inspect.XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) return;
    directory = pattern;
    const std::filesystem::path copy = directory / "stdin.obj";
    std::ofstream file(copy, std::ios::binary);
    file << std::cin.rdbuf();
    file.flush();
    // An empty input makes the copy fail while it is a file all the same.
    if (file || std::filesystem::file_size(copy, error) == 0) path = copy.string();
  }
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;
  ~StandardInputCopy() {
    std::error_code error;
    if (!directory.empty()) std::filesystem::remove_all(directory, error);
  }

  // Empty when the copy could not be made.
  const std::string& Path() const noexcept { return path; }

 private:
  std::filesystem::path directory;
  std::string path;
};

// Error codes of a file exception, in words, for a message the plug-in left
// empty.
std::string FileErrorText(std::int32_t code) {
  if (code == 5) return "the file holds no data";
  return "file error";
}

std::string Describe(const Exception& exception) {
  std::string text = exception.Message().Str();
  if (const auto* fileException = dynamic_cast<const FileException*>(&exception)) {
    if (text.empty()) text = FileErrorText(fileException->ErrorCode());
    text += " (error code " + std::to_string(fileException->ErrorCode()) + ")";
  }
  return text;
}

template <class Call>
void Guarded(std::vector<ErrorInfo>& errors, const char* object, Call&& call) {
  try {
    call();
  } catch (const Exception& exception) {
    errors.push_back({object, Describe(exception)});
  } catch (const std::exception& exception) {
    errors.push_back({object, exception.what()});
  }
}

// ModelSize leaves its result alone when it cannot open the file, so a
// result that still holds this pattern was never written. A NaN with a
// payload no arithmetic produces.
constexpr std::uint32_t kUnwritten = 0x7fa5a5a5u;

std::optional<std::array<float, 3>> MeasureModelSize(const UTF16String& path, bool readable,
                                                     std::vector<ErrorInfo>& errors) {
  std::array<float, 3> extents{};
  extents.fill(std::bit_cast<float>(kUnwritten));
  bool thrown = true;
  Guarded(errors, "ModelSize", [&] {
    OBJProducer::ModelSize(path, extents.data());
    thrown = false;
  });
  if (thrown) return std::nullopt;
  for (const float extent : extents) {
    if (std::bit_cast<std::uint32_t>(extent) == kUnwritten) {
      // Said already when the file is unreadable; otherwise the plug-in failed.
      if (readable) errors.push_back({"ModelSize", "the file could not be opened"});
      return std::nullopt;
    }
  }
  return extents;
}

std::uint64_t PeakMemoryBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;  // kibibytes on Linux
}

// The tree of a file that was not imported.
void NoTree(ReportSink& sink) {
  sink.Root(std::nullopt);
  sink.File(nullptr);
  sink.Part(nullptr);
  sink.BeginMeshes(0);
  sink.EndMeshes(PolygonStats());
  sink.BeginStyles(0);
  sink.EndStyles();
  sink.BeginTextures(0);
  sink.EndTextures();
  sink.Events({}, {});
  sink.Diagnostics({});
}

void Import(const InspectOptions& options, const UTF16String& path, ReportSink& sink, std::vector<ErrorInfo>& errors) {
  EventLog events;
  OBJProducerOptions producerOptions;
  producerOptions.SetRespectHierarchy(static_cast<OBJProducerOptions::HierarchyTypeEnum>(options.hierarchy));
  producerOptions.SetUnitType(static_cast<UnitTypeEnum>(options.unit));
  producerOptions.SetReportDiagnostics(true);
  producerOptions.SetThreadBudget(options.threads);
  OBJProducer producer(path, &producerOptions);
  const auto start = std::chrono::steady_clock::now();
  Guarded(errors, "BeginProcess", [&] { producer.BeginProcess(IdSet(), nullptr, &events.Manager()); });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  sink.Import({took.count(), PeakMemoryBytes()});
  TreeInspector inspector(producer, events, options.detail);
  inspector.Inspect(sink, errors);
  producer.EndProcess();
  sink.Events(events.Events(), inspector.TextureOfEvent());
  sink.Diagnostics(events.Diagnostics());
}

int Inspect(const InspectOptions& options, Output& out, std::ostream& err) {
  int status = kStatusSuccess;
  std::optional<StandardInputCopy> input;
  std::string file = options.file;
  if (file == "-") {
    input.emplace();
    file = input->Path();
  }
  const Readability readability =
      file.empty() ? Readability{"standard input could not be copied to a temporary file", false} : CheckFile(file);
  if (readability.reason) {
    err << "obj-inspect: " << TerminalText(options.file) << ": " << *readability.reason << '\n';
    status = kStatusUnreadableFile;
  }
  // The argument's bytes as they are, UTF-8 or not: they come back unchanged
  // on the way to the system.
  const UTF16String path = UTF16String::FromUTF8(file);

  std::unique_ptr<ReportSink> sink;
  if (options.json) {
    sink = options.sizeOnly ? MakeJsonModelSizeReport(out) : MakeJsonReport(out, options.threads);
  } else {
    sink = MakeSummaryReport(out, options.quiet    ? SummaryLength::kCounts
                                  : options.detail ? SummaryLength::kComplete
                                                   : SummaryLength::kShortened);
  }
  sink->Begin({options.file, OVRIN_VERSION, PlugInVersion(), options.hierarchyText, options.unit, options.detail});
  std::vector<ErrorInfo> errors;
  if (!options.sizeOnly) {
    if (readability.mayOpen) {
      Import(options, path, *sink, errors);
    } else {
      NoTree(*sink);
    }
  }
  if (options.size || options.sizeOnly) {
    sink->ModelSize(readability.mayOpen ? MeasureModelSize(path, status == kStatusSuccess, errors) : std::nullopt);
  }
  sink->End(errors);
  out.Flush();

  for (const ErrorInfo& error : errors) {
    err << "obj-inspect: " << TerminalText(error.object) << ": " << TerminalText(error.message) << '\n';
  }
  if (status == kStatusSuccess && !errors.empty()) status = kStatusPlugInFailure;
  if (!out.Failure().empty()) {
    err << "obj-inspect: cannot write the output: " << out.Failure() << '\n';
    status = kStatusWriteFailure;
  }
  return status;
}

}  // namespace
}  // namespace Ovrin

int main(int argc, char** argv) {
  int status = Ovrin::kStatusSuccess;
  const std::optional<Ovrin::InspectOptions> options =
      Ovrin::ParseCommandLine(argc, argv, std::cout, std::cerr, status);
  if (!options) {
    // Help and version go through the standard stream: its failure counts too.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "obj-inspect: cannot write the output\n";
      return Ovrin::kStatusWriteFailure;
    }
    return status;
  }
  Ovrin::Output out(1);
  return Ovrin::Inspect(*options, out, std::cerr);
}
