#pragma once

#include <cstdint>
#include <memory>

#include "tools/Output.h"
#include "tools/Report.h"

namespace Ovrin {

// Writes the report as one JSON document (docs/obj-inspect.schema.json) while
// it is walked: a mesh's elements go out as they are read from the plug-in,
// so that memory stays that of the import. The writer library does the
// escaping and the numbers; strings that are not UTF-8 are escaped first
// (ValidUtf8), infinities and NaN are the strings "inf", "-inf" and "nan".
// The element lists of --detail are formatted with up to threads threads (0:
// as many as the process may use, 1: the calling thread only).
std::unique_ptr<ReportSink> MakeJsonReport(Output& out, std::uint32_t threads);

// Only the model size: {"modelSize": ...}.
std::unique_ptr<ReportSink> MakeJsonModelSizeReport(Output& out);

}  // namespace Ovrin
