#!/usr/bin/env bash
# Draws the performance chart from one benchmark run's output files: the
# renderer under Wine and kivo-comets on Linux, each beside fireworkx in the
# same run, at every size measured, as bars of the program's CPU with the X
# server's on top (shares of one core). An SVG, drawn with awk alone.
#
# Usage: scripts/perf-chart.sh RENDERER.txt X11.txt [OUT.svg (docs/performance.svg)]
#   RENDERER.txt  the output of scripts/bench-renderer.sh (its "damage" runs)
#   X11.txt       the output of scripts/bench-x11.sh
# Several lines of one program at one size (alternating runs) are averaged.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
renderer=$1 x11=$2
out=${3:-$(cd "$(dirname "$0")/.." && pwd)/docs/performance.svg}
for f in "$renderer" "$x11"; do
  [ -r "$f" ] || { echo "perf-chart: cannot read $f" >&2; exit 1; }
done

# One line per measurement: platform size program cpu x
measurements() {
  awk '$1 == "damage" && $3 == "renderer" { gsub("%", ""); print "Windows", $2, "ours", $4, $6 }
       $1 == "fireworkx" && $3 == "program" { gsub("%", ""); print "Windows", $2, "fireworkx", $4, $6 }' "$renderer"
  awk '($1 == "kivo-comets" || $1 == "fireworkx") && $3 == "program" {
         gsub("%", ""); print "Linux", $2, ($1 == "fireworkx" ? "fireworkx" : "ours"), $4, $10 }' "$x11"
}

tmp=$(mktemp "${out}.XXXXXX")
trap 'rm -f "$tmp"' EXIT
measurements | awk '
  { key = $1 " " $2; if (!(key in seen)) { seen[key] = 1; order[++groups] = key }
    k = key SUBSEP $3; cpu[k] += $4; x[k] += $5; n[k]++ }
  END {
    if (groups == 0) { print "perf-chart: no figures found" > "/dev/stderr"; exit 1 }
    top = 0
    for (k in n) { t = (cpu[k] + x[k]) / n[k]; if (t > top) top = t }
    top = 20 * int(top / 20 + 1)
    left = 60; plot_h = 300; base = 40 + plot_h; group_w = 170; bar_w = 50
    width = left + groups * group_w + 20; height = base + 70
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" font-size=\"12\">\n", width, height
    printf "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
    printf "<text x=\"%d\" y=\"20\" font-size=\"14\">CPU, %% of one core: our renderer and fireworkx, each with its X server (same run)</text>\n", left
    for (v = 0; v <= top; v += 20) {
      y = base - plot_h * v / top
      printf "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", left, y, width - 20, y
      printf "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%d%%</text>\n", left - 6, y + 4, v
    }
    split("ours fireworkx", who, " ")
    colour["ours"] = "#d9534f"; colour["fireworkx"] = "#5b7db1"
    for (g = 1; g <= groups; g++) {
      x0 = left + (g - 1) * group_w + 20
      for (w = 1; w <= 2; w++) {
        k = order[g] SUBSEP who[w]
        if (!(k in n)) continue
        c = cpu[k] / n[k]; xs = x[k] / n[k]
        bx = x0 + (w - 1) * (bar_w + 10)
        hc = plot_h * c / top; hx = plot_h * xs / top
        printf "<rect x=\"%d\" y=\"%.1f\" width=\"%d\" height=\"%.1f\" fill=\"%s\"><title>%s %s: program %.1f%%</title></rect>\n", bx, base - hc, bar_w, hc, colour[who[w]], order[g], who[w], c
        printf "<rect x=\"%d\" y=\"%.1f\" width=\"%d\" height=\"%.1f\" fill=\"%s\" fill-opacity=\"0.45\"><title>%s %s: X server %.1f%%</title></rect>\n", bx, base - hc - hx, bar_w, hx, colour[who[w]], order[g], who[w], xs
        printf "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\">%.0f+%.0f</text>\n", bx + bar_w / 2, base - hc - hx - 4, c, xs
        printf "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" font-size=\"10\">%s</text>\n", bx + bar_w / 2, base + 14, who[w] == "ours" ? "ours" : "fireworkx"
      }
      split(order[g], parts, " ")
      printf "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s %s</text>\n", x0 + bar_w + 5, base + 32, parts[1], parts[2]
    }
    printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", left, base, width - 20, base
    ly = base + 55
    printf "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"#888\"/><text x=\"%d\" y=\"%d\">program</text>\n", left, ly - 10, left + 16, ly
    printf "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"#888\" fill-opacity=\"0.45\"/><text x=\"%d\" y=\"%d\">its X server, on top</text>\n", left + 90, ly - 10, left + 106, ly
    printf "<text x=\"%d\" y=\"%d\">Windows: Kivocom.exe under Wine 8 on Xvfb; Linux: kivo-comets -root</text>\n", left + 260, ly
    print "</svg>"
  }' >"$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "perf-chart: wrote $out"
