#!/bin/sh
# Benchmark of the S3 flash image reader, kx_Flashburn::getImage.
#
# 1. A 16 MiB image read by getImage, beside objcopy and srec_cat converting the same file
#    to binary in the same run: elapsed and processor seconds and peak memory of each, the
#    ratios, and how far getImage's memory rose above its start.
# 2. How the getImage call's time grows with the image: 1, 16, 64 and 256 MiB (or the sizes
#    given), with the processor seconds per MiB, which stay flat for a linear reader.
#
# Every image is random data as S3 records of 32 bytes ended by an S9 record (srec_cat),
# loaded at 0xF0000000. Installs objcopy (binutils) and srec_cat (srecord) when missing.
# Reads and writes local files only (about 3.5 times the largest image, under $TMPDIR);
# no network is involved.
# After the comparison, a RESULT line for bench/all (bench/common.sh).
#
#   bench/flash_image.sh [runs [MiB ...]]      (default 3 runs; 1 16 64 256)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
[ $# -gt 0 ] && shift
sizes=${*:-1 16 64 256}
. bench/common.sh

missing=""
command -v objcopy >/dev/null 2>&1 || missing="$missing binutils"
command -v srec_cat >/dev/null 2>&1 || missing="$missing srecord"
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "installing$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    install() { $sudo apt-get install -y -q $missing >/dev/null; }
    install || { $sudo apt-get update -q >/dev/null && install; } ||
        { echo "$0: could not install$missing" >&2; exit 1; }
fi

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
[ -f build/CMakeCache.txt ] || cmake -S . -B build $generator >/dev/null
cmake --build build --target flash_image_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base=0xF0000000

# make_image MIB: writes $work/image.s3 of that many MiB of random data.
make_image() {
    head -c $(($1 * 1048576)) /dev/urandom >"$work/image.bin"
    srec_cat "$work/image.bin" -binary -offset $base -execution-start-address=0 \
        -o "$work/image.s3" -motorola -address-length=2 -disable=header -disable=data-count
    rm -f "$work/image.bin"
}

make_image 16
echo "16 MiB image: S3 file of $(wc -c <"$work/image.s3") bytes, $(wc -l <"$work/image.s3") lines"
build/bench/flash_image_bench compare "$work/image.s3" $base "$runs" "$work" >"$work/compare"
cat "$work/compare"
set -- $(awk '/^kx_Flashburn::getImage / { kx = $2 } /^objcopy / && !objcopy { objcopy = $6 }
              /memory above its start/ { above = $NF == "MiB" ? $(NF - 1) : 0 }
              END { print kx, objcopy, above }' "$work/compare")
result "read a 16 MiB S3 image (getImage)" "$1 s, image + $3 MiB" "$2 s" \
    "$(awk "BEGIN { printf \"%.2fx\", $2 / $1 }")" ">= 3x, image + <= 1 MiB" \
    "$(yesIf "$2 / $1 >= 3 && $3 <= 1")"

echo
echo "the getImage call by image size (best of $runs runs):"
printf '%8s %12s %9s %9s %12s %10s %10s %12s\n' "MiB" "file bytes" "seconds" "cpu s" \
    "cpu ms/MiB" "MiB/s" "peak MiB" "above start"
for mib in $sizes; do
    make_image "$mib"
    file=$(wc -c <"$work/image.s3")
    set -- $(build/bench/flash_image_bench scale "$work/image.s3" "$runs" "$work")
    rm -f "$work/image.s3" "$work/kx.bin"
    awk -v mib="$mib" -v file="$file" -v seconds="$2" -v cpu="$3" -v peak="$4" -v growth="$5" \
        'BEGIN { printf "%8d %12d %9.3f %9.3f %12.2f %10.0f %10.1f %12.2f\n", mib, file,
                 seconds, cpu, cpu * 1000 / mib, mib / cpu, peak / 1024, growth / 1024 }'
done
