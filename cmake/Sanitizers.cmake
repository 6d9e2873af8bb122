# One sanitizer variant per build directory: scripts/test builds a plain tree, a ThreadSanitizer
# tree, an AddressSanitizer + UndefinedBehaviorSanitizer tree and a libFuzzer tree.
if(QOVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -g -O1)
  add_link_options(-fsanitize=thread)
elseif(QOVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
elseif(QOVA_SANITIZE STREQUAL "fuzzer")
  # libFuzzer needs clang; the libraries are instrumented, the fuzz targets link the fuzzer's main.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QOVA_SANITIZE=fuzzer needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT QOVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QOVA_SANITIZE must be empty, thread, address or fuzzer")
endif()
