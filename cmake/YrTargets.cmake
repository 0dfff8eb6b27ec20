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

# yr_test_folders(<root>): every folder below <root> holding .cpp files becomes one GoogleTest
# executable named after its path (tests/platform/rtl -> test_platform_rtl), linked with the
# libraries listed in the folder's LINK file (one target per line) or with `platform` alone.
function(yr_test_folders root)
  file(GLOB_RECURSE cpps CONFIGURE_DEPENDS ${root}/*.cpp)
  set(dirs)
  foreach(cpp ${cpps})
    get_filename_component(d ${cpp} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d ${dirs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
    string(REPLACE "/" "_" name ${rel})
    string(REGEX REPLACE "^tests_" "test_" name ${name})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    add_executable(${name} ${srcs})
    set(libs platform)
    if(EXISTS ${d}/LINK)
      file(STRINGS ${d}/LINK libs)
    endif()
    target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                         ENVIRONMENT "YR_SOURCE_DIR=${CMAKE_SOURCE_DIR};YR_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endfunction()
