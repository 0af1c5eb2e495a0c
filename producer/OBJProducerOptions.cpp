/*
 * Keeps the host's import settings in a private Data block, so that the class layout stays the
 * same when a setting is added. Setters write their field unchecked and getters read it back; the
 * hierarchy and the group accessors share a single field.
 */
#include "producer/OBJProducerOptions.h"

namespace Ovrin {

struct OBJProducerOptions::Data {
  HierarchyTypeEnum hierarchy = kNoHierarchy;
  UnitTypeEnum unit = kUnitUnknown;
  bool diagnostics = false;

  std::uint32_t threads = 1;
};

OBJProducerOptions::OBJProducerOptions() : data(std::make_unique<Data>()) {}

OBJProducerOptions::~OBJProducerOptions() = default;

OBJProducerOptions::HierarchyTypeEnum OBJProducerOptions::RespectHierarchy() const { return data->hierarchy; }

void OBJProducerOptions::SetRespectHierarchy(const HierarchyTypeEnum& value) { data->hierarchy = value; }

bool OBJProducerOptions::SplitGroups() const { return data->hierarchy == kGroupHierarchy; }

// Overwrites the whole hierarchy choice: passing false after kObjectHierarchy leaves kNoHierarchy,
// not one mesh per object.
void OBJProducerOptions::SetSplitGroups(bool split) { data->hierarchy = split ? kGroupHierarchy : kNoHierarchy; }

UnitTypeEnum OBJProducerOptions::UnitType() const { return data->unit; }

void OBJProducerOptions::SetUnitType(UnitTypeEnum value) { data->unit = value; }

bool OBJProducerOptions::ReportDiagnostics() const { return data->diagnostics; }

void OBJProducerOptions::SetReportDiagnostics(bool report) { data->diagnostics = report; }

std::uint32_t OBJProducerOptions::ThreadBudget() const { return data->threads; }

void OBJProducerOptions::SetThreadBudget(std::uint32_t threads) { data->threads = threads; }

}  // namespace Ovrin
