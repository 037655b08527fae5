#!/bin/sh
# Regenerates the product's pictures (banner, preview, icon) into resources/pictures/ from
# our own generator, tools/picgen. The output is deterministic: running this twice gives
# identical files, so a diff after running it means the generator changed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/picgen"
out="$root/resources/pictures"

generator=""
if command -v ninja >/dev/null 2>&1; then
    generator="-G Ninja"
fi

# picgen is configured on its own, so work in progress in other folders cannot break it.
# shellcheck disable=SC2086  # $generator is empty or two words on purpose
cmake -S "$root/tools/picgen" -B "$build" $generator -DKIVO_SANITIZE=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target picgen -j2
mkdir -p "$out"
"$build/bin/picgen" "$out"
echo "pictures written to $out:"
ls -l "$out"
