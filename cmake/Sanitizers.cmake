# One sanitizer variant per build directory: scripts/test builds a plain tree, a ThreadSanitizer
# tree and an AddressSanitizer + UndefinedBehaviorSanitizer tree.
if(QOVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -g -O1)
  add_link_options(-fsanitize=thread)
elseif(QOVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT QOVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QOVA_SANITIZE must be empty, thread or address")
endif()
