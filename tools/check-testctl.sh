#!/usr/bin/env bash
# Keeps test controls out of a built zanthrun. Fails, naming each symbol, when the executable
# defines a symbol that is
#   - defined by the test-control library (libzanth_testctl.a beside it: every *_testctl.cpp), or
#   - named like a test control, whatever its prefix: an identifier of the shape <Facility>Test_<What>
#     (Win32Test_SetTick, CoreTest_ResetPopups) or <PREFIX>_Test<What> (ZNI_TestResetFonts).
# Called by tools/check-layers.sh with the executables to check.
# Usage: tools/check-testctl.sh <zanthrun> [<libzanth_testctl.a>]
set -euo pipefail

exe=${1:?usage: tools/check-testctl.sh <zanthrun> [<libzanth_testctl.a>]}
lib=${2:-$(dirname "$exe")/libzanth_testctl.a}
for file in "$exe" "$lib"; do
  if [ ! -f "$file" ]; then
    echo "check-testctl: $file not found" >&2
    exit 1
  fi
done

# Strong definitions only: inline functions and templates (W, V) may be shared with the engine.
defined=$(nm --defined-only "$exe" | awk 'NF == 3 { print $3 }' | sort -u)
controls=$(nm -g --defined-only "$lib" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
from_library=$(comm -12 <(printf '%s\n' "$defined") <(printf '%s\n' "$controls") | c++filt)
by_name=$(nm -C --defined-only "$exe" | cut -d' ' -f3- |
  grep -E '(^|[^A-Za-z0-9_])([A-Za-z0-9]*Test_[A-Za-z0-9_]+|[A-Za-z0-9]+_Test[A-Z0-9][A-Za-z0-9_]*)' |
  sort -u || true)

found=$(printf '%s\n%s\n' "$from_library" "$by_name" | sed '/^$/d' | sort -u)
if [ -n "$found" ]; then
  while IFS= read -r symbol; do echo "$exe: test control in the executable: $symbol" >&2; done <<<"$found"
  echo "check-testctl: $(wc -l <<<"$found") test control(s) linked into $exe; move them to a *_testctl.cpp" >&2
  exit 1
fi
echo "check-testctl: no test control in $exe"
