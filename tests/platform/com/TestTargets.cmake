# Targets the automation tests need beside their test program, included from tests/CMakeLists.txt.

# A server library reached only through the class-registry file.
add_library(comtestlibrary SHARED ${CMAKE_CURRENT_LIST_DIR}/library/ComTestLibrary.cc)
target_link_libraries(comtestlibrary PRIVATE platform)
add_dependencies(test_platform_com comtestlibrary)
target_compile_definitions(test_platform_com PRIVATE COM_TEST_LIBRARY="$<TARGET_FILE:comtestlibrary>")

# A libFuzzer target for the frame decoder, when clang with libFuzzer is there. Only the decoder is compiled
# by clang (with coverage and AddressSanitizer); the rest comes from the platform library. Not in a sanitizer
# build, whose platform library carries gcc's sanitizer runtime.
if(NOT YR_SANITIZE)
  find_program(YR_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
  if(YR_CLANGXX)
    # Probe that libFuzzer links and that clang takes our headers, so a missing piece skips the fuzzer
    # instead of breaking the build.
    set(fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/fuzz/FrameFuzz.cc ${CMAKE_SOURCE_DIR}/platform/com/WireFormat.cpp)
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe.cc)
    file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
    execute_process(COMMAND ${YR_CLANGXX} -fsanitize=fuzzer,address ${probe} -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      execute_process(COMMAND ${YR_CLANGXX} -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR} ${fuzz_sources}
                      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT probe_result EQUAL 0)
      message(STATUS "Frame decoder fuzzer: skipped (clang cannot build it here)")
    else()
      set(fuzzer ${CMAKE_BINARY_DIR}/bin/com_frame_fuzz)
      add_custom_command(
        OUTPUT ${fuzzer}
        COMMAND ${YR_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address -I${CMAKE_SOURCE_DIR} ${fuzz_sources}
                $<TARGET_FILE:platform> -Wl,-rpath,$<TARGET_FILE_DIR:platform> -o ${fuzzer}
        DEPENDS platform ${fuzz_sources} ${CMAKE_SOURCE_DIR}/platform/com/WireFormat.h
        COMMENT "Building the frame decoder fuzzer with clang"
        VERBATIM)
      add_custom_target(com_frame_fuzz ALL DEPENDS ${fuzzer})
      add_test(NAME com_frame_fuzz COMMAND ${fuzzer} -runs=300000 -seed=1 -max_len=4096 -rss_limit_mb=2048)
    endif()
  endif()
endif()
