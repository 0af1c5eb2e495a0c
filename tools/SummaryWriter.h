#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

namespace Ovrin {

// Renders an inspection report (the document --json writes) as text for a
// person: the tree with identifiers and names, per mesh its counts, triangle
// flag, face segments and styles, then the styles, textures, events, model
// size and errors. Mesh elements appear when the report holds them.
void WriteSummary(const nlohmann::ordered_json& report, std::ostream& out);

}  // namespace Ovrin
