#!/bin/sh
# Benchmark: reading a 16 MiB S3 flash image with kx_Flashburn::getImage, beside objcopy
# and srec_cat converting the same file to binary in the same run. Prints the best time
# and the peak memory of each, and their ratios. Reads and writes local files only; no
# network is involved.
#
#   bench/flash_image.sh [runs]      (default 3 runs of each reader)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}

for tool in objcopy srec_cat; do
    command -v $tool >/dev/null 2>&1 || { echo "$0: $tool is needed" >&2; exit 1; }
done

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
[ -f build/CMakeCache.txt ] || cmake -S . -B build $generator >/dev/null
cmake --build build --target flash_image_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 16 MiB of data as S3 records of 32 bytes ended by an S9 record, loaded at 0xFF000000.
head -c 16777216 /dev/urandom >"$work/image.bin"
srec_cat "$work/image.bin" -binary -offset 0xFF000000 -execution-start-address=0 \
    -o "$work/image.s3" -motorola -address-length=2 -disable=header -disable=data-count
echo "S3 file: $(wc -c <"$work/image.s3") bytes, $(wc -l <"$work/image.s3") lines"

build/bench/flash_image_bench "$work/image.s3" 0xFF000000 "$runs" "$work"
