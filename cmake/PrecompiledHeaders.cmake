# Precompiled headers: the library headers that nearly every file of a target includes and that
# cost much of its compile time (GoogleTest in the tests, Qt in the windows) are compiled once per
# family of targets, not once per file. The headers are only force-included; every file still
# includes what it uses, so a build with -DQOVA_PRECOMPILE_HEADERS=OFF compiles the same code.
# CLI11 and JSON are left out on purpose: most of their cost is code generation of their inline
# functions, which a precompiled header does not save, and force-included they made a small file
# of the command line take ten times as long (cli/stop_signals.cpp 0.7 s without, 8.1 s with).
option(QOVA_PRECOMPILE_HEADERS "Compile the heavy library headers once per family of targets" ON)

set(QOVA_PCH_STD <algorithm> <array> <atomic> <chrono> <cstdint> <functional> <map> <memory>
    <optional> <string> <string_view> <utility> <vector>)
set(QOVA_PCH_gtest ${QOVA_PCH_STD} <gtest/gtest.h>)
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
