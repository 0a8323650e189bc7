#!/usr/bin/env bash
# Keeps the engine's includes pointing down. Reads the #include "..." lines of every engine and
# stand-in file and fails, naming file and line, on an include that points up a layer or into
# another module's private header. Tests, tools and examples are not checked.
# Given built executables (tools/test.sh passes its zanthrun), also fails when one of them links
# a test control (tools/check-testctl.sh).
# Usage: tools/check-layers.sh [<zanthrun>...]
set -euo pipefail
executables=()
for exe in "$@"; do executables+=("$(realpath "$exe")"); done
cd "$(dirname "$0")/.."

# ---- Layer map, lowest first: globs per layer; the first layer whose glob matches a file wins.
# A new file in a module folder joins its folder's layer; the foundation's files are named.
LAYERS=(
  "include/* sys/*"
  "core/core.h core/core_array.* core/core_console.* core/core_engine_call.* core/core_log.* core/core_math.* core/core_popup.*
   core/core_printf.* core/core_random.* core/core_random_*.* core/core_shared.* core/core_string.* core/core_thread.*
   core/core_test.h"
  "fs/*"
  "render/* bitmap/* font/* sound/* input/* platform/*"
  "core/*"
)
LAYER_NAMES=("stand-ins" "core foundation" "fs" "subsystems" "engine core")
# Headers of sys/ that only sys/ may include.
SYS_PRIVATE=("*_testctl.h" "*_internal.h" "*_sdl.h" "*_gl.h")
# A module's one public header is <module>/<module>.h; core has two, one per core layer. Test
# controls (*_testctl.cpp, built for the tests only) may also include other modules' test headers.
PUBLIC_EXTRA=("core/core_engine.h")
ROOTS=(include sys core fs render bitmap font sound input platform)

# Globs become awk regular expressions: '.' literal, '*' any run of characters.
to_regex() {
  local glob
  for glob in $1; do
    glob=${glob//./[.]}
    printf '^%s$|' "${glob//\*/.*}"
  done
}

set -f  # the globs are patterns, not paths
layer_regexes=()
for layer in "${LAYERS[@]}"; do
  r=$(to_regex "$layer")
  layer_regexes+=("${r%|}")
done
sys_private=$(to_regex "${SYS_PRIVATE[*]}")
set +f

find "${ROOTS[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) -print0 |
  sort -z | xargs -0 grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  awk -v layers="$(IFS=$'\n'; echo "${layer_regexes[*]}")" \
      -v names="$(IFS=$'\n'; echo "${LAYER_NAMES[*]}")" \
      -v sys_private="${sys_private%|}" \
      -v public_extra="${PUBLIC_EXTRA[*]}" '
    BEGIN {
      layer_count = split(layers, layer_re, "\n")
      split(names, layer_name, "\n")
      split(public_extra, extra, " ")
      for (i in extra) is_extra[extra[i]] = 1
      failures = 0
    }
    function layer_of(path,   i) {
      for (i = 1; i <= layer_count; i++) if (path ~ layer_re[i]) return i
      return 0
    }
    function module_of(path) { return index(path, "/") ? substr(path, 1, index(path, "/") - 1) : "include" }
    function fail(where, why) { print where ": " why > "/dev/stderr"; failures++ }
    {
      split($0, part, ":")
      file = part[1]; line = part[2]
      header = $0
      sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
      if (index(header, "/") == 0) header = "include/" header  # bare names are the public headers
      file_layer = layer_of(file); header_layer = layer_of(header)
      file_module = module_of(file); header_module = module_of(header)
      base = header; sub(/^.*\//, "", base)
      where = file ":" line
      if (header_layer == 0)
        fail(where, "includes \"" header "\", which is in no layer")
      else if (header_layer > file_layer)
        fail(where, "includes \"" header "\" (" layer_name[header_layer] "), above its layer (" layer_name[file_layer] ")")
      else if (header_module == "sys") {
        if (file_module != "sys" && base ~ sys_private) fail(where, "includes \"" header "\", private to sys/")
      } else if (header_module != "include" && header_module != file_module &&
                 header != header_module "/" header_module ".h" && !(header in is_extra) &&
                 !(file ~ /_testctl[.]cpp$/ && base ~ /_test(ctl)?[.]h$/))
        fail(where, "includes \"" header "\", private to " header_module "/ (use " header_module "/" header_module ".h)")
    }
    END {
      if (failures > 0) { print "check-layers: " failures " include(s) break the layers" > "/dev/stderr"; exit 1 }
      print "check-layers: includes point down"
    }'

for exe in ${executables[@]+"${executables[@]}"}; do tools/check-testctl.sh "$exe"; done
