#!/usr/bin/env bash
# Each case builds a tree of three core modules (platform <- spectrum <- peaks), two ui modules
# and a tool, adds one file, and expects check-layering to pass or to name the fault.
set -uo pipefail
CHECK="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0

make_tree() {
  local t="$1"
  mkdir -p "$t"/src/{platform,spectrum/ui,peaks/ui} "$t"/tools "$t"/drivers/sim
  echo 'zev_core_module(platform SOURCES ${_s} DEPENDS ${CMAKE_DL_LIBS})' >"$t/src/platform/CMakeLists.txt"
  echo 'zev_core_module(spectrum SOURCES ${_s} DEPENDS zev_platform)' >"$t/src/spectrum/CMakeLists.txt"
  # DEPENDS over two lines, as the longer lists are written.
  printf 'zev_core_module(peaks SOURCES ${_s}\n    DEPENDS zev_spectrum)\n' >"$t/src/peaks/CMakeLists.txt"
  echo 'zev_ui_module(spectrum SOURCES ${_s})' >"$t/src/spectrum/ui/CMakeLists.txt"
  echo 'zev_ui_module(peaks SOURCES ${_s} DEPENDS zev_platform_ui)' >"$t/src/peaks/ui/CMakeLists.txt"
  echo '#include "platform/a.h"' >"$t/src/platform/a.h"
  echo '#include "platform/a.h"' >"$t/src/spectrum/s.h"
  printf '#include <vector>\n#include "spectrum/s.h"\n' >"$t/src/peaks/p.h"
  echo '#include "peaks/p.h"' >"$t/src/peaks/ui/w.cpp"
  echo '#include "peaks/p.h"' >"$t/tools/cli.cpp"
}

# name | file to add | its content | expected: "ok" or a text the refusal contains
cases=(
  "clean tree|src/peaks/q.cpp|#include \"peaks/p.h\"|ok"
  "dependency of a dependency|src/peaks/r.cpp|#include \"platform/a.h\"|ok"
  "ui module reaches its core's dependencies|src/peaks/ui/x.h|#include \"spectrum/s.h\"|ok"
  "core reaches a module above it|src/spectrum/t.h|#include \"peaks/p.h\"|spectrum does not depend on peaks"
  "core reaches a ui module|src/peaks/u.cpp|#include \"peaks/ui/w.h\"|peaks does not depend on peaks/ui"
  "ui module reaches an undeclared ui module|src/peaks/ui/y.cpp|#include \"spectrum/ui/v.h\"|peaks/ui does not depend on spectrum/ui"
  "tool reaches a ui module|tools/t.cpp|#include \"peaks/ui/w.h\"|tools link only the core"
  "driver includes the core|drivers/sim/d.cpp|#include \"spectrum/s.h\"|a driver module links nothing of ours"
  "Qt in the core|src/spectrum/q.cpp|#include <QString>|Qt header included outside the ui layers"
  "module without a CMakeLists.txt|src/orphan/o.cpp|#include \"platform/a.h\"|no module orphan declared"
)

n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name file content expected <<<"$c"
  n=$((n + 1))
  tree="$WORK/$n"
  make_tree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$content" >"$tree/$file"
  out="$("$CHECK" "$tree" 2>&1)"
  rc=$?
  if [ "$expected" = "ok" ]; then
    if [ $rc -ne 0 ] || [ "$out" != "layering ok" ]; then
      echo "FAIL: $name: expected to pass, got rc=$rc: $out"
      failures=$((failures + 1))
    fi
  elif [ $rc -eq 0 ] || [ "${out#*"$expected"}" = "$out" ]; then
    echo "FAIL: $name: expected a refusal containing '$expected', got rc=$rc: $out"
    failures=$((failures + 1))
  fi
done

# The repository itself keeps its layers.
if ! "$CHECK" >/dev/null; then
  echo "FAIL: the repository breaks its layering"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
