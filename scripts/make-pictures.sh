#!/usr/bin/env bash
# Regenerates the product's pictures (banner, preview, icon) into resources/pictures/ from
# our own generator, tools/picgen. The output is deterministic: running this twice gives
# identical files, so a diff after running it means the generator changed.
# Usage: scripts/make-pictures.sh [output folder (resources/pictures)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/pictures}

# shellcheck source=scripts/build-env.sh
source "$root/scripts/build-env.sh"
kivo_build "$root/build/picgen" make-pictures -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF \
  -DKIVO_BENCH=OFF -- picgen
mkdir -p "$out"
"$root/build/picgen/bin/picgen" "$out"
echo "pictures written to $out:"
ls -l "$out"
