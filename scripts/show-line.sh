# shellcheck shell=bash
# The settings line ("dovuvo.dat") the benchmarks show and the run command
# gives a fresh install: 20 comets with orange trails, marks kept 60 s, fires
# 10 s, speed 5, size 3, random colours, no shake, no sound. Source it; the
# line is in $kivo_show_line.
# shellcheck disable=SC2034
kivo_show_line='20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1'
