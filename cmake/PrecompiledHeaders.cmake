# Precompiled headers: the library headers that nearly every file of a target includes and that
# cost most of its compile time (CLI11 and nlohmann's JSON in the command-line code, GoogleTest in
# the tests, Qt in the windows) are compiled once per family of targets, not once per file. The
# headers are only force-included; every file still includes what it uses, so a build with
# -DQOVA_PRECOMPILE_HEADERS=OFF compiles the same code.
option(QOVA_PRECOMPILE_HEADERS "Compile the heavy library headers once per family of targets" ON)

set(QOVA_PCH_STD <algorithm> <array> <atomic> <chrono> <cstdint> <functional> <map> <memory>
    <optional> <string> <string_view> <utility> <vector>)
set(QOVA_PCH_cli ${QOVA_PCH_STD} <CLI/CLI.hpp> <nlohmann/json.hpp>)
set(QOVA_PCH_gtest ${QOVA_PCH_STD} <gtest/gtest.h>)
set(QOVA_PCH_cli_gtest ${QOVA_PCH_cli} <gtest/gtest.h>)
set(QOVA_PCH_qt ${QOVA_PCH_STD} <QtWidgets>)
set(QOVA_PCH_qt_test ${QOVA_PCH_qt} <QtTest>)

# qova_precompile(TARGET FAMILY): TARGET compiles FAMILY's headers for itself and for every
# target that reuses them.
function(qova_precompile target family)
  if(QOVA_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${QOVA_PCH_${family}})
  endif()
endfunction()

# qova_reuse_precompiled(TARGET FROM): TARGET reuses the headers FROM compiled. The two must be
# built with the same options, which is why only targets of one family share them.
function(qova_reuse_precompiled target from)
  if(QOVA_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
