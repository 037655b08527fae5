# shellcheck shell=bash
# The settings line the benchmarks show and the run command gives a fresh
# install: 20 comets with orange trails, marks kept 60 s, fires 10 s, speed 5,
# size 3, random colours, no shake, no sound. Source it; the line is in
# $kivo_show_line, and the install folder's file names come with it
# (scripts/install-names.sh).
# shellcheck source=scripts/install-names.sh
source "$(dirname "${BASH_SOURCE[0]}")/install-names.sh" || return 1
# shellcheck disable=SC2034
kivo_show_line='20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1'
