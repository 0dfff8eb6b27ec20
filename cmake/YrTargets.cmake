# Helpers shared by the CMake files of every area.
# Sources are gathered by glob so that a new unit only needs its .h/.cpp pair in the right folder.

# yr_sources(<var> <dir>...): all .cpp files below the given folders.
function(yr_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# Platform areas still being written, as area:writer pairs. Such an area is built only in its writer's
# own build folder (build-<writer>...) until it lands, so that the rest of the tree keeps building.
set(YR_WIP_AREAS)

function(yr_area_enabled area out)
  get_filename_component(bin ${CMAKE_BINARY_DIR} NAME)
  set(on TRUE)
  foreach(pair ${YR_WIP_AREAS})
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 a)
    list(GET pair 1 writer)
    if(a STREQUAL area AND NOT bin MATCHES "^build-${writer}")
      set(on FALSE)
    endif()
  endforeach()
  set(${out} ${on} PARENT_SCOPE)
endfunction()

# yr_platform_areas(<var>): the platform's folders that are part of this build.
function(yr_platform_areas var)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/platform/*)
  set(areas)
  foreach(c ${children})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/platform/${c})
      yr_area_enabled(${c} enabled)
      if(enabled)
        list(APPEND areas ${c})
      endif()
    endif()
  endforeach()
  set(${var} ${areas} PARENT_SCOPE)
endfunction()

# yr_test_folders(<root>): every folder below <root> holding .cpp files becomes one GoogleTest
# executable named after its path (tests/platform/rtl -> test_platform_rtl), linked with the
# libraries listed in the folder's LINK file (one target per line) or with `platform` alone, and
# with <root>/LeakSuppressions.cpp.
function(yr_test_folders root)
  file(GLOB_RECURSE cpps CONFIGURE_DEPENDS ${root}/*.cpp)
  set(dirs)
  foreach(cpp ${cpps})
    get_filename_component(d ${cpp} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(REMOVE_ITEM dirs ${root})
  foreach(d ${dirs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
    if(rel MATCHES "^tests/platform/([^/]+)")
      yr_area_enabled(${CMAKE_MATCH_1} enabled)
      if(NOT enabled)
        continue()
      endif()
    endif()
    string(REPLACE "/" "_" name ${rel})
    string(REGEX REPLACE "^tests_" "test_" name ${name})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    add_executable(${name} ${srcs} ${root}/LeakSuppressions.cpp)
    # The test programs' own code is compiled without optimisation: a third less compile time, and what they test
    # is the libraries, built as the configuration says.
    target_compile_options(${name} PRIVATE -O0)
    set(libs platform)
    # A folder's LINK and POSTGRESQL files, once changed, configure the build again.
    foreach(setting LINK POSTGRESQL)
      if(EXISTS ${d}/${setting})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${d}/${setting})
      endif()
    endforeach()
    if(EXISTS ${d}/LINK)
      file(STRINGS ${d}/LINK libs)
    endif()
    target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    # Tests find the tree and the built programs (bin/) through these.
    target_compile_definitions(${name} PRIVATE YR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" YR_BINARY_DIR="${CMAKE_BINARY_DIR}")
    list(LENGTH srcs units)
    yr_register_tests(${name} ${units} "" "*" ENVIRONMENT "YR_BINARY_DIR=${CMAKE_BINARY_DIR}")
    # A folder with a file POSTGRESQL runs its tests a second time on PostgreSQL (prefix "pg."), on the cluster
    # the fixture yr_postgresql starts (YR_TEST_DATABASE names its state folder: one variable, as the test
    # properties take one); the file's lines that are no comment name tests left to SQLite, each
    # with the reason in a comment above it.
    if(EXISTS ${d}/POSTGRESQL AND YR_TEST_POSTGRESQL)
      file(STRINGS ${d}/POSTGRESQL pg_left REGEX "^[^#]")
      set(pg_filter "*")
      if(pg_left)
        string(JOIN ":" pg_joined ${pg_left})
        set(pg_filter "*-${pg_joined}")
      endif()
      yr_register_tests(${name} ${units} "pg." "${pg_filter}" FIXTURES_REQUIRED yr_postgresql
                        ENVIRONMENT "YR_TEST_DATABASE=postgresql:${CMAKE_BINARY_DIR}/pg-test-cluster")
    endif()
  endforeach()
endfunction()

# yr_register_tests(<program> <units> <prefix> <filter> <test properties>...): the program's tests (those the GoogleTest
# filter selects) as ctest tests. With YR_TEST_SHARDS 0 each test case is a ctest test run in a process of its own;
# with N > 0 the program runs as up to N shards (one per four of its source files), each a process running its share
# of the cases: a process start (libraries, fonts, the sanitizers' set-up) costs more than most cases.
function(yr_register_tests program units prefix filter)
  if(YR_TEST_SHARDS EQUAL 0)
    gtest_discover_tests(${program} TEST_PREFIX "${prefix}" TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 ${ARGN})
    return()
  endif()
  math(EXPR shards "(${units} + 3) / 4")
  if(shards GREATER YR_TEST_SHARDS)
    set(shards ${YR_TEST_SHARDS})
  endif()
  cmake_parse_arguments(arg "" "" "ENVIRONMENT" ${ARGN})
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(test ${prefix}${program}.${i})
    add_test(NAME ${test} COMMAND ${program} --gtest_filter=${filter}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT 1200 ${arg_UNPARSED_ARGUMENTS}
                         ENVIRONMENT "${arg_ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# yr_tests_load(<tests> ... BEFORE <targets> ...): the tests load these targets at run time (libraries found through
# the class registry, programs they start), so the targets are built first. Resolved once every test target exists.
function(yr_tests_load)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "BEFORE")
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL yr_add_run_dependencies [[${arg_UNPARSED_ARGUMENTS}]] [[${arg_BEFORE}]])")
endfunction()

function(yr_add_run_dependencies tests targets)
  foreach(test ${tests})
    if(TARGET ${test})
      add_dependencies(${test} ${targets})
    endif()
  endforeach()
endfunction()

# Precompiled headers: the standard library and the test framework, nine tenths of what a unit parses, are parsed
# once per kind of target (library, test program) instead of once per unit: one target of a kind makes the header
# (the first test program; for the libraries a target of its own) and the others reuse it. Only outside headers, whose names live in their own namespaces, so that no unit
# sees a name it did not include. YR_PCH decides; see the top CMakeLists.txt.
set(YR_PCH_COMMON <algorithm> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
    <sstream> <string> <unordered_map> <variant> <vector>)
set(YR_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

function(yr_precompile target kind)
  if(NOT YR_PCH)
    return()
  endif()
  get_property(first GLOBAL PROPERTY YR_PCH_${kind})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
    return()
  endif()
  set(headers ${YR_PCH_COMMON})
  if(kind STREQUAL "test")
    list(APPEND headers ${YR_PCH_TEST})
  else()
    # The compiler takes a header only where the macros it was made with are defined alike: the libraries' one
    # is made by a target of its own, without a library's NAME_EXPORTS, with the -pthread the platform's
    # libraries bring (Cairo's flags).
    file(WRITE ${CMAKE_BINARY_DIR}/yr_pch_lib.cpp "")
    add_library(yr_pch_lib OBJECT ${CMAKE_BINARY_DIR}/yr_pch_lib.cpp)
    target_compile_options(yr_pch_lib PRIVATE -pthread)
    target_precompile_headers(yr_pch_lib PRIVATE ${headers})
    set_property(GLOBAL PROPERTY YR_PCH_${kind} yr_pch_lib)
    target_precompile_headers(${target} REUSE_FROM yr_pch_lib)
    return()
  endif()
  set_property(GLOBAL PROPERTY YR_PCH_${kind} ${target})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# yr_targets_below(<var> <dir>): the targets defined in <dir> and the folders below it.
function(yr_targets_below var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    yr_targets_below(below ${d})
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# yr_precompile_all(<dir>): precompiled headers for every library and test program defined in <dir> and below.
function(yr_precompile_all dir)
  yr_targets_below(targets ${dir})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      yr_precompile(${t} lib)
    elseif(type STREQUAL "EXECUTABLE" AND t MATCHES "^test_")
      yr_precompile(${t} test)
    endif()
  endforeach()
endfunction()

# Units the unity build compiles alone: the X11 headers' macros (Time, Screen, ...) clash with the platform's
# names, and some units hold file-local helpers of the same name as a neighbour's. A new clash shows as a
# redefinition or an ambiguity in a Unity/unity_N_cxx.cxx of a YR_UNITY build: rename the helper, share it, or list
# the unit here.
set(YR_UNITY_ALONE
    platform/rtl/ClassesLists.cpp platform/rtl/ClassesStrings.cpp platform/rtl/Registry.cpp
    platform/ui/HintWnd.cpp platform/ui/WindowBackend.cpp platform/ui/X11Backend.cpp
    framework/data/KnlDouble.cpp framework/data/RadicalCD.cpp framework/data/SingleCD.cpp
    framework/forms/BaseCF.cpp framework/forms/DoubleCF.cpp framework/forms/DoubleCFBody.cpp
    framework/forms/DoubleCFCopy.cpp framework/forms/DoubleCFSignOff.cpp framework/forms/SingleCFFormats.cpp
    framework/forms/SingleCFImport.cpp framework/forms/VKDialogCF.cpp framework/forms/VKForm.cpp
    program/Yruk27DF.cpp
    services/db/Database.cpp services/db/PgDatabase.cpp services/db/SqlDialect.cpp services/db/SqliteDatabase.cpp
    services/host/PickService.cpp
    tests/e2e/DisplayRunTest.cpp tests/e2e/LevelRoundTripTest.cpp tests/framework/colour/ColourRulesTest.cpp
    tests/framework/forms/VKFormTest.cpp tests/platform/cairo/GoldenTest.cpp tests/platform/files/RegistryTest.cpp
    tests/platform/x11/XClient.cpp)

# yr_unity_alone(<dir>): marks YR_UNITY_ALONE in every target defined in <dir> and below.
function(yr_unity_alone dir)
  if(NOT YR_UNITY)
    return()
  endif()
  yr_targets_below(targets ${dir})
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    get_target_property(tdir ${t} SOURCE_DIR)
    foreach(src ${srcs})
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${tdir})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
      if(rel IN_LIST YR_UNITY_ALONE)
        set_source_files_properties(${abs} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
