# The engine library as a program outside this build gets it: `cmake --install` of the
# engine component into a fresh prefix must place the library (with its versioned
# soname), the header and the pkg-config file; the library must export the Tdb* calls
# and nothing else; and a C11 program compiled and linked only through pkg-config must
# build against the header and run.
#
# -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch> -DSOURCE=<program.c>
# -DC_COMPILER=<cc> -DSANITIZE_FLAGS=<flags the engine was built with, or empty>

cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/data)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component engine --prefix ${prefix})

# What the prefix holds.
set(expected include/lyravox/tdb.h lib/liblyravox-engine.so lib/liblyravox-engine.so.1
    lib/liblyravox-engine.so.1.0.0 lib/pkgconfig/lyravox-engine.pc)
foreach(file ${expected})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "cmake --install did not place ${file}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${prefix} LIST_DIRECTORIES false ${prefix}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "the prefix holds [${installed}], expected [${expected}]")
endif()

# The soname.
run(readelf -d ${prefix}/lib/liblyravox-engine.so.1.0.0)
if(NOT run_output MATCHES "Library soname: \\[liblyravox-engine\\.so\\.1\\]")
  message(FATAL_ERROR "no soname liblyravox-engine.so.1:\n${run_output}")
endif()

# The exported symbols: the Tdb* calls of the header, nothing else.
run(nm -D --defined-only ${prefix}/lib/liblyravox-engine.so)
string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
set(exported)
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  # The version node the version script names.
  if(name STREQUAL "LYRAVOX_ENGINE_1")
    continue()
  endif()
  if(NOT name MATCHES "^Tdb[A-Z][A-Za-z0-9]*$")
    message(FATAL_ERROR "the library exports ${name}, which is no Tdb* call")
  endif()
  list(APPEND exported ${name})
endforeach()
file(READ ${prefix}/include/lyravox/tdb.h header)
string(REGEX MATCHALL "int32_t (Tdb[A-Za-z0-9]+)\\(" declared "${header}")
list(TRANSFORM declared REPLACE "int32_t (Tdb[A-Za-z0-9]+)\\(" "\\1")
list(SORT declared)
list(SORT exported)
if(NOT declared STREQUAL exported)
  message(FATAL_ERROR "the header declares [${declared}]\nthe library exports [${exported}]")
endif()

# The C program, through pkg-config only.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags lyravox-engine)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run(pkg-config --libs lyravox-engine)
separate_arguments(libs UNIX_COMMAND "${run_output}")
run(pkg-config --variable=libdir lyravox-engine)
string(STRIP "${run_output}" libdir)
separate_arguments(sanitize UNIX_COMMAND "${SANITIZE_FLAGS}")
run(${C_COMPILER} -std=c11 -pedantic -Wall -Wextra -Werror ${sanitize} ${cflags} ${SOURCE}
    -o ${WORK_DIR}/tdb_tour ${libs} -Wl,-rpath,${libdir})
run(${WORK_DIR}/tdb_tour ${WORK_DIR}/data)
message("${run_output}")
