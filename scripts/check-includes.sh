#!/usr/bin/env bash
# Checks that includes run one way, down the folder map:
#   app -> the modes (saver, dialog, preview) -> forms and resources
#       -> portable code (image, settings, renderer/show, renderer/sound) and win32
# and that the renderer (renderer/win32, Kivocom.exe) includes nothing of the
# launcher's. Fails, naming each include that runs back up.
# Usage: scripts/check-includes.sh   (from anywhere; takes well under a second)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Each row: one of our folders, then the folders its files may include from
# besides their own ("-": none). A file belongs to the longest folder in this
# table that holds it; an include belongs to the longest folder its path
# starts with. Folders not in the table (tests, tools, bench, installer) are
# not checked.
table='
app              saver dialog preview forms resources image settings win32
saver            forms resources image settings win32
dialog           forms resources image settings win32
preview          forms resources image settings win32
forms            image settings win32
resources        forms image settings
image            -
settings         win32
win32            -
renderer         renderer/show image settings
renderer/show    image settings
renderer/sound   -
renderer/win32   renderer renderer/show renderer/sound image settings win32
renderer/tools   renderer/show image settings
renderer/x11     renderer renderer/show image settings
'

# The table's outermost folders that exist: grep walks each file once.
folders=$(awk 'NF {print $1}' <<<"$table" | sort |
  awk '{ if (last == "" || index($0, last "/") != 1) { print; last = $0 } }' |
  while read -r f; do if [ -d "$f" ]; then echo "$f"; fi; done)
# shellcheck disable=SC2086  # one word per folder
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' \
  --include='*.rc' --include='*.in' $folders |
  awk -v table="$table" '
    # The longest folder of the table that `path` lies in ("" when none).
    function owner(path,    f, best) {
      best = ""
      for (f in allowed) {
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      }
      return best
    }
    BEGIN {
      n = split(table, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (split(rows[i], w, /[ \t]+/) == 0 || rows[i] ~ /^[ \t]*$/) continue
        allowed[w[1]] = " " w[1] " "
        for (j = 2; j <= length(w); j++) if (w[j] != "-") allowed[w[1]] = allowed[w[1]] w[j] " "
      }
    }
    {
      # grep gives file:line:text
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
      if (index(target, "/") == 0) next  # beside the including file
      from = owner(file); to = owner(target)
      if (from == "") next
      if (to == "") {
        printf "%s:%s: includes \"%s\", which is in no folder of the map\n", file, line, target
        bad++
        next
      }
      if (index(allowed[from], " " to " ") == 0) {
        printf "%s:%s: includes \"%s\" (%s/), but %s/ may include only from:%s\n", \
          file, line, target, to, from, allowed[from]
        bad++
      }
    }
    END {
      if (bad) { printf "check-includes: %d include(s) run the wrong way\n", bad; exit 1 }
    }'
echo "check-includes: every include runs one way" >&2
