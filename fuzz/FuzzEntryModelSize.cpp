/*
 * Runs one input through OBJProducer::ModelSize and then twice through ScanBoundingBox with a
 * small budget, checking extents, box and statistics. Each sampled scan sets the memory
 * information override and clears it again, so scans must not overlap. RunModelSizeInput records
 * exceptions that the steps let through.
 */
#include <exception>
#include <optional>
#include <string>

#include "framework/FileException.h"
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzScratch.h"
#include "modelsize/BoundingBox.h"
#include "modelsize/ModelSizeScan.h"
#include "modelsize/ModelSizeStatistics.h"
#include "platform/SystemMemoryInfo.h"
#include "producer/OBJProducer.h"

namespace Ovrin {

namespace {

// Small enough that inputs of a few pages are sampled in several windows.
constexpr std::uint64_t kSmallSampleBudget = 8192;

void CheckBox(const BoundingBox& box, std::string_view scan, FuzzOutcome& outcome) {
  for (int axis = 0; axis < 3; ++axis) {
    // An axis for which no coordinate was read keeps its start values and is exempt from the order
    // check.
    const bool untouched =
        box.minimum[axis] == BoundingBox::kStartMinimum && box.maximum[axis] == BoundingBox::kStartMaximum;
    // Written as a negation so that a NaN bound, which compares false with everything, is a fault
    // too.
    if (!untouched && !(box.minimum[axis] <= box.maximum[axis])) {
      outcome.Fault(std::string(scan) + ": axis " + std::to_string(axis) + " has minimum " +
                    std::to_string(box.minimum[axis]) + " above maximum " + std::to_string(box.maximum[axis]));
    }
  }
}

void SampledScan(const UTF16String& path, std::uint64_t size, std::optional<SystemMemoryInfo> memory,
                 std::string_view scan, FuzzOutcome& outcome) {
  SetSystemMemoryInfoOverride(memory);
  BoundingBox box;
  ModelSizeStatistics statistics;
  bool opened = false;
  try {
    opened = ScanBoundingBox(path, box, kSmallSampleBudget, 1, &statistics);
  } catch (...) {
    // The override outlasts this function, so it is cleared before the exception goes on;
    // otherwise later scans would use it as well.
    SetSystemMemoryInfoOverride(std::nullopt);
    throw;
  }
  SetSystemMemoryInfoOverride(std::nullopt);
  if (!opened) {
    outcome.Fault(std::string(scan) + ": ScanBoundingBox cannot open the file");
    return;
  }
  if (statistics.windowsMapped == 0) outcome.Fault(std::string(scan) + ": no window was mapped");
  // The limit applies to sampled scans only.
  if (statistics.sampled && statistics.bytesScanned > size) {
    outcome.Fault(std::string(scan) + ": sampling scanned " + std::to_string(statistics.bytesScanned) + " of " +
                  std::to_string(size) + " bytes");
  }
  CheckBox(box, scan, outcome);
}

void RunModelSize(std::span<const std::uint8_t> input, FuzzOutcome& outcome) {
  const UTF16String path = UTF16String::FromUTF8(FuzzScratch::Instance().Write("size.obj", input));
  // No valid extent is negative, so an entry that ModelSize leaves unwritten shows up below.
  float extents[3] = {-1.0F, -1.0F, -1.0F};
  // An empty file has no size to give: only a FileException with code 5 is accepted, and the
  // sampled scans are skipped.
  if (input.empty()) {
    try {
      OBJProducer::ModelSize(path, extents);
      outcome.Fault("ModelSize of an empty file answers");
    } catch (const FileException& error) {
      if (error.ErrorCode() != 5) outcome.Fault("an empty file throws error code " + std::to_string(error.ErrorCode()));
    }
    return;
  }
  OBJProducer::ModelSize(path, extents);
  for (const float extent : extents) {
    // |max - min|: never negative (NaN only from infinite coordinates).
    if (extent < 0.0F) outcome.Fault("ModelSize left an extent unwritten or negative: " + std::to_string(extent));
  }
  SampledScan(path, input.size(), std::nullopt, "system pages", outcome);
  // The second scan replaces the system's own memory values with fixed ones, so windows are laid
  // out for that granularity on any machine.
  SampledScan(path, input.size(), SystemMemoryInfo{4096, 65536}, "64 KiB granularity", outcome);
}

}  // namespace

FuzzOutcome RunModelSizeInput(std::span<const std::uint8_t> input) {
  FuzzOutcome outcome;
  try {
    RunModelSize(input, outcome);
  } catch (const std::exception& error) {
    outcome.Fault(std::string("exception escaped the scan: ") + error.what());
  }
  return outcome;
}

}  // namespace Ovrin
