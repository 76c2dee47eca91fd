#!/bin/sh
# Makes the small SOFA files the reader's tests refuse, from Debian's
# libmysofa default set with the netCDF operators (Debian package nco):
# one measurement; three measurements, one sample not a number; three
# measurements of the GeneralFIR convention; delays (below).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-/usr/share/libmysofa/default.sofa}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ncks -O -d M,0,0 "$src" "$here/one-measurement.sofa"
ncks -O -d M,0,2 "$src" "$tmp/three.sofa"
ncrename -O -v Data.IR,DataIR "$tmp/three.sofa" "$tmp/renamed.sofa"
ncap2 -O -s 'DataIR(1,0,5)=0.0/0.0' "$tmp/renamed.sofa" "$tmp/nan.sofa"
ncrename -O -v DataIR,Data.IR "$tmp/nan.sofa" "$here/not-a-number.sofa"
ncatted -O -a SOFAConventions,global,o,c,GeneralFIR "$tmp/three.sofa" "$here/general-fir.sofa"
# Three measurements whose right ear is delayed by 10 samples (Data.Delay,
# one per ear); and by a million.
ncrename -O -v Data.Delay,DataDelay "$tmp/three.sofa" "$tmp/renamed-delay.sofa"
ncap2 -O -s 'DataDelay(0,1)=10' "$tmp/renamed-delay.sofa" "$tmp/delay.sofa"
ncrename -O -v DataDelay,Data.Delay "$tmp/delay.sofa" "$here/right-ear-delayed.sofa"
ncap2 -O -s 'DataDelay(0,1)=1e6' "$tmp/renamed-delay.sofa" "$tmp/far.sofa"
ncrename -O -v DataDelay,Data.Delay "$tmp/far.sofa" "$here/delay-too-long.sofa"
# Three measurements with a source position, the sample rate or a delay not
# a number; and a netCDF file whose Conventions are not SOFA's.
ncap2 -O -s 'SourcePosition(1,1)=0.0/0.0' "$tmp/three.sofa" "$here/position-not-a-number.sofa"
ncrename -O -v Data.SamplingRate,DataSamplingRate "$tmp/three.sofa" "$tmp/renamed-rate.sofa"
ncap2 -O -s 'DataSamplingRate(0)=0.0/0.0' "$tmp/renamed-rate.sofa" "$tmp/rate.sofa"
ncrename -O -v DataSamplingRate,Data.SamplingRate "$tmp/rate.sofa" "$here/rate-not-a-number.sofa"
ncap2 -O -s 'DataDelay(0,0)=0.0/0.0' "$tmp/renamed-delay.sofa" "$tmp/nan-delay.sofa"
ncrename -O -v DataDelay,Data.Delay "$tmp/nan-delay.sofa" "$here/delay-not-a-number.sofa"
ncatted -O -a Conventions,global,o,c,CF-1.6 "$tmp/three.sofa" "$here/other-conventions.sofa"
