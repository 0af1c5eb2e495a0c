#pragma once

#include <cstdint>
#include <memory>

#include "framework/BaseOptions.h"
#include "framework/Enums.h"
#include "producer/OBJProducerExport.h"

namespace Ovrin {

// What the host sets before BeginProcess: how groups and objects of the file
// become meshes, the length unit every mesh reports, how many threads the
// import may use, and whether it gives an account of the content it did not
// take as written. Values are stored as given, unvalidated.
class OVRIN_OBJ_API OBJProducerOptions : public BaseOptions {
 public:
  enum HierarchyTypeEnum : std::int32_t {
    kNoHierarchy = 0,      // one mesh for the whole file
    kGroupHierarchy = 1,   // one mesh per group
    kObjectHierarchy = 2,  // one mesh per object
  };

  OBJProducerOptions();
  ~OBJProducerOptions() override;
  OBJProducerOptions(const OBJProducerOptions&) = delete;
  OBJProducerOptions& operator=(const OBJProducerOptions&) = delete;

  HierarchyTypeEnum RespectHierarchy() const;
  void SetRespectHierarchy(const HierarchyTypeEnum& value);
  // Another view of the hierarchy setting: true exactly for kGroupHierarchy.
  bool SplitGroups() const;
  void SetSplitGroups(bool split);
  UnitTypeEnum UnitType() const;
  void SetUnitType(UnitTypeEnum value);
  // Off by default. On, BeginProcess reports through the host's event
  // manager, as DiagnosticEvent warnings naming file and line, what it did
  // not take as written: statements not read, numbers read as 0, corners
  // and faces left out, undefined materials, unreadable libraries, a file
  // without faces and why. At most 20 events per kind, then one with the
  // kind's count. Off, the events are only those of the objects themselves.
  bool ReportDiagnostics() const;
  void SetReportDiagnostics(bool report);

  // The threads an import may keep busy. 1, the default: the thread that calls
  // the producer alone, and no thread is started. 0: as many as the process may
  // use (its CPU affinity mask and its control group's CPU quota, not the
  // machine's core count). N: at most N. Work runs in a oneTBB arena of that
  // size, which shares the workers of a host that uses oneTBB itself. Whatever
  // the budget, the produced tree is the same; small files use one thread.
  static constexpr std::uint32_t kAllThreads = 0;
  std::uint32_t ThreadBudget() const;
  void SetThreadBudget(std::uint32_t threads);

 private:
  struct Data;
  std::unique_ptr<Data> data;
};

}  // namespace Ovrin
