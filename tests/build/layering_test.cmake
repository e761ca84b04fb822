# Proves that the engine's folder layering is enforced by the build itself:
#  1. a probe that includes a tables header compiles against the tables include roots
#     (so the probe is sound), but fails against the platform roots alone;
#  2. no engine source climbs out of its folder with a relative "../" include.

file(MAKE_DIRECTORY ${WORK_DIR})
set(probe ${WORK_DIR}/probe.cpp)
file(WRITE ${probe} "#include \"tables/errors/engine_error.h\"\nint main() { return 0; }\n")

function(compile_probe result_var output_var)
  set(flags -std=c++20 -fsyntax-only)
  foreach(root ${ARGN})
    list(APPEND flags -I${INCLUDE_ROOT}/${root})
  endforeach()
  execute_process(COMMAND ${COMPILER} ${flags} ${probe}
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

compile_probe(result output platform storage tables)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "probe does not compile against its own folder:\n${output}")
endif()

compile_probe(result output platform storage)
if(result EQUAL 0)
  message(FATAL_ERROR "a lower folder could include tables/errors/engine_error.h")
endif()
if(NOT output MATCHES "tables/errors/engine_error.h")
  message(FATAL_ERROR "probe failed for another reason than the missing header:\n${output}")
endif()

file(GLOB_RECURSE engine_files ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp)
foreach(file ${engine_files})
  file(STRINGS ${file} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  if(climbing)
    message(FATAL_ERROR "${file} includes across folders with a relative path: ${climbing}")
  endif()
endforeach()
message(STATUS "layering enforced")
