# ordfeed_library(<name> [OBJECT] AREA <words> SOURCES <file>... [HEADERS <dir>]
#                 [SERVICES <header>] [DEPS <target>...] [CALLS_ABOVE <library>...])
# A static library (an object library with OBJECT: its objects go into every
# binary that links it) from an explicit source list (paths relative to the
# current source dir). AREA says in plain words what it holds ("runtime" for
# the platform's libraries). HEADERS is its header folder (relative to the
# repository root), given to every library that links it. DEPS are the
# libraries it builds on (linked, never a cycle). CALLS_ABOVE names the
# libraries above it that it calls through its own table of function
# pointers (<name>upcalls.h), which their registrars in src/upcalls/ fill as
# the program starts: those are never linked by it. Each library is recorded
# in the build's manifest (libraries.txt), which the structure check and
# docs/architecture.md are tested against.
function(ordfeed_library name)
  cmake_parse_arguments(A "OBJECT" "AREA;HEADERS;SERVICES" "SOURCES;DEPS;CALLS_ABOVE" ${ARGN})
  set(type STATIC)
  if(A_OBJECT)
    set(type OBJECT)
  endif()
  set(srcs)
  foreach(s ${A_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND srcs ${abs})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name}: no sources yet\n")
    add_library(${name} ${type} ${stub})
  else()
    add_library(${name} ${type} ${srcs})
  endif()
  if(A_HEADERS)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/${A_HEADERS})
  endif()
  target_compile_options(${name} PRIVATE ${ORDFEED_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  string(REPLACE ";" "," deps "${A_DEPS}")
  string(REPLACE ";" "," uses "${A_CALLS_ABOVE}")
  set(rel)
  foreach(s ${srcs})
    file(RELATIVE_PATH r ${PROJECT_SOURCE_DIR} ${s})
    list(APPEND rel ${r})
  endforeach()
  string(REPLACE ";" "," rel "${rel}")
  set(services "${A_SERVICES}")
  if(NOT services)
    set(services "-")
  endif()
  set(headers "${A_HEADERS}")
  if(NOT headers)
    set(headers "-")
  endif()
  set_property(GLOBAL APPEND PROPERTY ORDFEED_MANIFEST
    "${name}|${A_AREA}|${headers}|${services}|${deps}|${uses}|${rel}")
endfunction()

# ordfeed_link(<executable> <library>...): links the libraries (and what
# they build on). The calls libraries make above them are registered by the
# object library upcalls, which a program (or a test) that needs them links
# like any other library; without it such a call ends the run naming it.
function(ordfeed_link exe)
  target_link_libraries(${exe} PRIVATE ${ARGN})
endfunction()

# Writes <build>/libraries.txt: one line per library,
# name|area|header folder|services header|deps|calls above|sources.
function(ordfeed_write_manifest)
  get_property(lines GLOBAL PROPERTY ORDFEED_MANIFEST)
  string(REPLACE ";" "\n" text "${lines}")
  file(WRITE ${PROJECT_BINARY_DIR}/libraries.txt "${text}\n")
endfunction()

# The test sources' common headers, compiled once for every test binary
# (ordfeed_test_pch() makes the target that holds them). ccache caches a
# source compiled with a precompiled header only when told that its macros
# and times may be taken from the header.
function(ordfeed_test_launcher target)
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
endfunction()

function(ordfeed_test_pch)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp)
  file(WRITE ${src} "// The test binaries' precompiled header is made with this target's flags.\n")
  add_library(test_pch OBJECT ${src})
  target_compile_options(test_pch PRIVATE ${ORDFEED_TEST_WARNINGS} ${ORDFEED_TEST_CODEGEN})
  target_link_libraries(test_pch PRIVATE GTest::gtest)
  # GoogleTest alone: it brings most of the standard library with it, and a
  # bigger header (with gmock, or more of the standard library) costs more to
  # load than it saves.
  target_precompile_headers(test_pch PRIVATE <gtest/gtest.h>)
  ordfeed_test_launcher(test_pch)
endfunction()

# ordfeed_sanitize_some(<name> <regex> [<property> <value>]...)
# The sanitizer job runs those of <name>'s tests whose names do not match
# <regex>, with the test properties given.
function(ordfeed_sanitize_some name regex)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}[1]_tests.cmake")
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sanitize.cmake)
  file(WRITE ${labels_file}
       "if(EXISTS \"${tests_file}\")\n"
       "  foreach(t IN LISTS ${name}_TESTS)\n"
       "    if(NOT \"\${t}\" MATCHES \"${regex}\")\n"
       "      set_tests_properties(\"\${t}\" PROPERTIES LABELS sanitize ${ARGN})\n"
       "    endif()\n"
       "  endforeach()\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# ordfeed_sanitize_whole(<name> [BOTH_BACKENDS])
# In the sanitizer build: <name>'s SQLite tests in one process, one ctest
# test (<name>_sanitize), and with BOTH_BACKENDS its PostgreSQL cases in
# another (<name>_sanitize_postgresql). A sanitized process costs about a
# second to start and more to end (the leak check); one per case would cost
# more than most cases.
function(ordfeed_sanitize_whole name)
  cmake_parse_arguments(A "BOTH_BACKENDS" "" "" ${ARGN})
  add_test(NAME ${name}_sanitize COMMAND ${name} --gtest_filter=-*/postgresql)
  set(runs ${name}_sanitize)
  if(A_BOTH_BACKENDS)
    add_test(NAME ${name}_sanitize_postgresql COMMAND ${name} --gtest_filter=*/postgresql)
    list(APPEND runs ${name}_sanitize_postgresql)
  endif()
  # Started before the short ones, so that none of these long runs is left
  # to finish alone at the end.
  set_tests_properties(${runs} PROPERTIES LABELS sanitize COST 1000
    ENVIRONMENT "ORDFEED_HOME=${PROJECT_SOURCE_DIR}")
endfunction()

# ordfeed_test(<name> DIR <dir> DEPS <target>... [OWN_SANITIZE_LABELS])
# One GoogleTest binary per library, from every .cpp in tests/<dir>; it links
# the libraries given and the providers of the services they call above them.
# Every binary is built by the target sanitize_tests, but for one named in
# ORDFEED_SANITIZE_SKIP. The sanitizer job runs all the tests of a binary
# named in ORDFEED_SANITIZE_BOTH_BACKENDS_WHOLE, in one process a backend;
# those of one in ORDFEED_SANITIZE_BOTH_BACKENDS, each in its own process;
# the others' on SQLite (their PostgreSQL cases doubling its time), in one
# process (ordfeed_sanitize_whole()); one given OWN_SANITIZE_LABELS chooses
# its own with ordfeed_sanitize_some().
function(ordfeed_test name)
  cmake_parse_arguments(A "OWN_SANITIZE_LABELS" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  ordfeed_link(${name} ${A_DEPS})
  target_compile_options(${name} PRIVATE ${ORDFEED_TEST_WARNINGS} ${ORDFEED_TEST_CODEGEN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
  if(ORDFEED_SANITIZE)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/sanitizer_forks.cpp)
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ORDFEED_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORDFEED_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TARGET test_pch)
    target_precompile_headers(${name} REUSE_FROM test_pch)
    ordfeed_test_launcher(${name})
  endif()
  set(props ENVIRONMENT "ORDFEED_HOME=${PROJECT_SOURCE_DIR}")
  if(name IN_LIST ORDFEED_SANITIZE_SKIP)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
    return()
  endif()
  add_dependencies(sanitize_tests ${name})
  if(name IN_LIST ORDFEED_SANITIZE_BOTH_BACKENDS_WHOLE AND ORDFEED_SANITIZE)
    ordfeed_sanitize_whole(${name} BOTH_BACKENDS)
    return()
  elseif(name IN_LIST ORDFEED_SANITIZE_BOTH_BACKENDS)
    list(APPEND props LABELS sanitize)
  elseif(NOT A_OWN_SANITIZE_LABELS AND ORDFEED_SANITIZE)
    # The sanitizer build runs no other of its tests: no list of them to make.
    ordfeed_sanitize_whole(${name})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
