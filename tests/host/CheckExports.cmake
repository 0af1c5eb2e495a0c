# cmake -DLIBRARY=<plug-in> -P CheckExports.cmake
# Fails unless the plug-in defines dynamic symbols of OBJProducer and
# OBJProducerOptions and none of an internal class.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -DC --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

foreach(wanted "Ovrin::OBJProducer::OBJProducer(" "Ovrin::OBJProducer::BeginProcess(" "Ovrin::OBJProducer::ModelSize("
               "Ovrin::OBJProducerOptions::OBJProducerOptions(" "Ovrin::OBJProducerOptions::SetRespectHierarchy("
               "typeinfo for Ovrin::OBJProducer" "vtable for Ovrin::OBJProducerOptions")
  string(FIND "${symbols}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing export: ${wanted}")
  endif()
endforeach()

set(internal OBJProducerImpl OBJFile OBJFileReader OBJPart OBJPolygonMesh OBJMeshContent OBJIndexMap OBJIndexMaps
    OBJStyle OBJTexture MTLFileReader MTLMaterial OBJModelData OBJFaceList OBJFaceMaterials MappedFileView
    CreateStyle CreateTexture ScanModelSize ScanBoundingBox NormalizeLine LowerCaseFileName)
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
  foreach(name IN LISTS internal)
    if(line MATCHES "Ovrin::${name}([^A-Za-z0-9_]|$)")
      message(FATAL_ERROR "internal symbol exported: ${line}")
    endif()
  endforeach()
endforeach()
message(STATUS "exports checked")
