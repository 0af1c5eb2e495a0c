// obj-inspect: a host of the OBJ producer plug-in that shows what the plug-in
// makes of one OBJ file. It uses the plug-in only through its public
// interface, as any host would.

#include <array>
#include <bit>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "framework/Exception.h"
#include "framework/FileException.h"
#include "framework/IdSet.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"
#include "tools/CommandLine.h"
#include "tools/EventLog.h"
#include "tools/InspectOptions.h"
#include "tools/JsonNumber.h"
#include "tools/SummaryWriter.h"
#include "tools/TreeInspector.h"

namespace Ovrin {
namespace {

using Json = nlohmann::ordered_json;

// Why the file cannot be imported, or nothing when it can be read.
std::optional<std::string> UnreadableReason(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return "does not exist";
  if (error) return "cannot be read: " + error.message();
  if (std::filesystem::is_directory(status)) return "is a directory";
  if (!std::ifstream(file, std::ios::binary)) return "cannot be read";
  return std::nullopt;
}

std::string Describe(const Exception& exception) {
  std::string text = exception.Message().Str();
  if (const auto* fileException = dynamic_cast<const FileException*>(&exception)) {
    text += " (error code " + std::to_string(fileException->ErrorCode()) + ")";
  }
  return text;
}

// ModelSize leaves its result alone when it cannot open the file, so a
// result that still holds this pattern was never written. A NaN with a
// payload no arithmetic produces.
constexpr std::uint32_t kUnwritten = 0x7fa5a5a5u;

Json MeasureModelSize(const UTF16String& path, bool readable, Json& errors) {
  std::array<float, 3> extents{};
  extents.fill(std::bit_cast<float>(kUnwritten));
  try {
    OBJProducer::ModelSize(path, extents.data());
  } catch (const Exception& exception) {
    errors.push_back({{"object", "ModelSize"}, {"message", Describe(exception)}});
    return nullptr;
  } catch (const std::exception& exception) {
    errors.push_back({{"object", "ModelSize"}, {"message", exception.what()}});
    return nullptr;
  }
  for (const float extent : extents) {
    if (std::bit_cast<std::uint32_t>(extent) == kUnwritten) {
      // Said already when the file is unreadable; otherwise the plug-in failed.
      if (readable) errors.push_back({{"object", "ModelSize"}, {"message", "the file could not be opened"}});
      return nullptr;
    }
  }
  return Json::array({JsonFloat(extents[0]), JsonFloat(extents[1]), JsonFloat(extents[2])});
}

Json EventsOf(const EventLog& log) {
  Json events = Json::array();
  for (const LoggedEvent& event : log.Events()) {
    events.push_back({{"type", event.type}, {"severity", event.severity}, {"message", event.message}});
  }
  return events;
}

int Inspect(const InspectOptions& options, std::ostream& out, std::ostream& err) {
  int status = kStatusSuccess;
  if (const std::optional<std::string> reason = UnreadableReason(options.file)) {
    err << "obj-inspect: " << options.file << ": " << *reason << '\n';
    status = kStatusUnreadableFile;
  }
  // The argument's bytes as they are, UTF-8 or not: they come back unchanged
  // on the way to the system.
  const UTF16String path = UTF16String::FromUTF8(options.file);

  Json report;
  report["input"] = {
      {"path", options.file}, {"version", OVRIN_VERSION}, {"hierarchy", options.hierarchyText}, {"unit", options.unit}};
  Json errors = Json::array();

  if (!options.sizeOnly) {
    EventLog events;
    OBJProducerOptions producerOptions;
    producerOptions.SetRespectHierarchy(static_cast<OBJProducerOptions::HierarchyTypeEnum>(options.hierarchy));
    producerOptions.SetUnitType(static_cast<UnitTypeEnum>(options.unit));
    OBJProducer producer(path, &producerOptions);
    try {
      producer.BeginProcess(IdSet(), nullptr, &events.Manager());
    } catch (const Exception& exception) {
      errors.push_back({{"object", "BeginProcess"}, {"message", Describe(exception)}});
    } catch (const std::exception& exception) {
      errors.push_back({{"object", "BeginProcess"}, {"message", exception.what()}});
    }
    TreeInspector(producer, options.detail).Inspect(report, errors);
    producer.EndProcess();
    report["events"] = EventsOf(events);
  }
  if (options.size || options.sizeOnly) {
    report["modelSize"] = MeasureModelSize(path, status == kStatusSuccess, errors);
  }
  report["errors"] = errors;

  for (const Json& error : errors) {
    err << "obj-inspect: " << error["object"].get<std::string>() << ": " << error["message"].get<std::string>() << '\n';
  }
  if (status == kStatusSuccess && !errors.empty()) status = kStatusPlugInFailure;

  if (options.json) {
    out << (options.sizeOnly ? Json{{"modelSize", report["modelSize"]}} : report).dump(2) << '\n';
  } else {
    WriteSummary(report, out);
  }
  return status;
}

}  // namespace
}  // namespace Ovrin

int main(int argc, char** argv) {
  int status = Ovrin::kStatusSuccess;
  const std::optional<Ovrin::InspectOptions> options =
      Ovrin::ParseCommandLine(argc, argv, std::cout, std::cerr, status);
  if (!options) return status;
  return Ovrin::Inspect(*options, std::cout, std::cerr);
}
