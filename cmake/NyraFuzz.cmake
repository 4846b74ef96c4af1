# libFuzzer harnesses (configure with clang and -DNYRA_FUZZ=ON).
#
# Every target compiled in such a build, the core library included, carries
# the fuzzer's coverage instrumentation and AddressSanitizer and
# UndefinedBehaviorSanitizer; a harness links libFuzzer's main.
#
#   nyra_add_fuzzer(NAME SOURCE...)
#
# builds the harness NAME_fuzzer into <build>/fuzz/ and adds it to the target
# nyra_fuzzers. Its seed corpus is tests/fuzz/corpus/NAME/, the crashes it has
# found tests/fuzz/regressions/NAME/ (scripts/fuzz runs both).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "NYRA_FUZZ needs clang: configure with CC=clang-14 CXX=clang++-14")
endif()

set(NYRA_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_compile_options(${NYRA_FUZZ_FLAGS})
add_link_options(-fsanitize=address,undefined)

if(NOT TARGET nyra_fuzzers)
  add_custom_target(nyra_fuzzers)
endif()

function(nyra_add_fuzzer name)
  add_executable(${name}_fuzzer ${ARGN})
  target_link_libraries(${name}_fuzzer PRIVATE nyra_core)
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(nyra_fuzzers ${name}_fuzzer)
endfunction()
