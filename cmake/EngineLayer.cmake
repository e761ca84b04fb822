# One static library per engine folder, stacked so that a folder sees only itself and
# the folders beneath it.
#
# Headers are included by their path from engine/ ("<folder>/<sub-folder>/<file>.h"; a
# folder's sources may sit in sub-folders of any depth). Each folder gets an include root
# of its own in the build tree that holds a single link, <folder> -> engine/<folder>;
# linking a lower library publishes its root upwards, never downwards. An #include of a higher
# folder's header from a lower folder therefore finds no file and the build fails.
# Every header is also compiled on its own against its folder's roots, so a header that
# nothing in its own folder includes cannot slip past the rule either.
#
# Sub-folders named in OWN_TARGETS build their sources into targets of their own
# (their CMakeLists.txt says which); their headers are still checked here. The libraries
# are position-independent, since the engine's shared library is made of them.

function(lyravox_engine_layer layer)
  cmake_parse_arguments(LAYER "" "BELOW" "LIBRARIES;OWN_TARGETS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/engine/${layer})
  set(root ${CMAKE_BINARY_DIR}/include/${layer})
  set(target lyravox_${layer})
  set(below)
  if(LAYER_BELOW)
    set(below lyravox_${LAYER_BELOW})
  endif()

  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${layer} SYMBOLIC)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)
  foreach(subfolder ${LAYER_OWN_TARGETS})
    list(FILTER sources EXCLUDE REGEX "^${dir}/${subfolder}/")
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${below} ${LAYER_LIBRARIES})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${below} ${LAYER_LIBRARIES})
  endif()

  if(headers)
    set(checks)
    foreach(header ${headers})
      file(RELATIVE_PATH name ${dir} ${header})
      string(REGEX REPLACE "\\.h$" "" name ${name})
      set(check ${CMAKE_BINARY_DIR}/header_check/${layer}/${name}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${layer}/${name}.h\"\n")
      list(APPEND checks ${check})
    endforeach()
    add_library(${target}_header_check OBJECT ${checks})
    target_link_libraries(${target}_header_check PRIVATE ${target})
  endif()

  foreach(subfolder ${LAYER_OWN_TARGETS})
    add_subdirectory(${dir}/${subfolder} ${CMAKE_BINARY_DIR}/engine/${layer}/${subfolder})
  endforeach()
endfunction()
