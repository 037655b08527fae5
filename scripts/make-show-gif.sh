#!/usr/bin/env bash
# Makes docs/screenshots/show.gif, the README's moving picture: frames of the
# show from kivocom-frames over the test desktop that tools/picgen draws, put
# together with ImageMagick. Deterministic apart from ImageMagick's own version:
# the same seed and settings give the same frames.
#   scripts/make-show-gif.sh            640x360, 6 s at 20 frames a second
#   SIZE=480x270 DURATION=4 scripts/make-show-gif.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
size="${SIZE:-640x360}"
seconds="${DURATION:-6}"
fps=20
max_bytes=$((3 * 1024 * 1024))
out="$root/docs/screenshots/show.gif"
width="${size%x*}"
height="${size#*x}"

command -v convert > /dev/null || { echo "make-show-gif: ImageMagick's convert is needed" >&2; exit 1; }

generator=()
if command -v ninja > /dev/null; then generator=(-G Ninja); fi
# picgen and kivocom-frames in the optimised configuration that scripts/bench.sh uses.
cmake -S "$root" -B "$root/build/bench" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DKIVO_SANITIZE=OFF -DKIVO_BENCH=ON > /dev/null
cmake --build "$root/build/bench" --target picgen kivocom-frames -j2 > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/build/bench/bin/picgen" --desktop "$width" "$height" "$work/desktop.bmp"
# A dozen comets in random colours, fires 6 s, marks 20 s, speed 4, size 3.
printf '12,255,160,40,20,6,0,0,4,0,3,0,255,220,120,1,0,-1\r\n' > "$work/show.dat"
# The first two seconds fill the sky; the picture starts after them.
skip=$((2 * fps))
frames=$((skip + seconds * fps))
"$root/build/bench/bin/kivocom-frames" --width "$width" --height "$height" --frames "$frames" \
    --fps "$fps" --seed 3 --settings "$work/show.dat" --background "$work/desktop.bmp" \
    --out "$work/frames" > /dev/null
mapfile -t shown < <(find "$work/frames" -name 'frame-*.bmp' | sort | tail -n "$((seconds * fps))")

# One palette for all frames (from every fifth) keeps the still desktop still;
# frame differences keep the file small.
sample=()
for ((i = 0; i < ${#shown[@]}; i += 5)); do sample+=("${shown[i]}"); done
convert "${sample[@]}" -append +dither -colors 255 -unique-colors "$work/palette.png"
convert -delay $((100 / fps)) -loop 0 "${shown[@]}" +dither -remap "$work/palette.png" \
    -layers OptimizeTransparency "$work/show.gif"
bytes=$(stat -c %s "$work/show.gif")
if [ "$bytes" -gt "$max_bytes" ]; then
    echo "make-show-gif: $bytes bytes is more than 3 MiB; try a smaller SIZE or DURATION" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
mv "$work/show.gif" "$out.tmp" && mv "$out.tmp" "$out"
echo "make-show-gif: $out, $size, ${#shown[@]} frames, $bytes bytes"
