#pragma once

#include <map>
#include <string>

namespace Ovrin {

// One material as a plain value; -1 marks a value the library did not give.
struct MTLMaterial {
  float ambient[3] = {-1.0f, -1.0f, -1.0f};             // Ka
  float diffuse[3] = {-1.0f, -1.0f, -1.0f};             // Kd
  float specular[3] = {-1.0f, -1.0f, -1.0f};            // Ks
  double shininess = -1.0;                              // Ns
  double dissolve = -1.0;                               // d
  float transmissionFilter[3] = {-1.0f, -1.0f, -1.0f};  // Tf
  double transparency = -1.0;                           // Tr
  std::string diffuseMap;                               // map_Kd file name, bytes as written
  bool diffuseMapTransformed = false;                   // map_Kd -o or -s given
  double diffuseMapOffset[3] = {0.0, 0.0, 0.0};         // map_Kd -o u [v [w]]
  double diffuseMapScale[3] = {1.0, 1.0, 1.0};          // map_Kd -s u [v [w]]
};

// Material name (UTF-8) -> material.
using MTLMaterialTable = std::map<std::string, MTLMaterial, std::less<>>;

}  // namespace Ovrin
