#!/bin/sh
# The README's image-preparation commands, run on files that objcopy and srec_cat made:
# their results load into a simulated switch with flashburn and mcuburn, and the switch
# receives exactly the data the files were made from. objcopy's own flash output is
# refused, which is why the README's commands are needed.
#
#   tests/docs/readme_images_test.sh BIN_DIR   (run by ctest, in the test bed)
set -eu
bin=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
sim=
trap 'kill $sim 2>/dev/null || true; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
# Bytes without runs, so that a misplaced record shows: count bytes from seed.
pattern() {
    LC_ALL=C awk -v n="$1" -v s="$2" \
        'BEGIN { for (i = 0; i < n; i++) printf "%c", (i * 31 + s + int(i / 256)) % 251 + 1 }'
}

# A flash image in two sections with a gap between them, as a linker leaves it.
pattern 3000 7 >text.bin
pattern 1000 90 >rodata.bin
objcopy -I binary -O elf32-i386 -B i386 --change-addresses 0x20000 \
    --rename-section .data=.text,alloc,load,contents,code text.bin firmware.elf
objcopy --add-section .rodata=rodata.bin --change-section-address .rodata=0x20c00 \
    --set-section-flags .rodata=alloc,load,contents,readonly firmware.elf
{ cat text.bin; head -c 72 /dev/zero | tr '\0' '\377'; cat rodata.bin; } >flash-expected.bin

# Card firmware for the microcontroller's flash at 0x8000, as an ELF file and as Intel hex.
pattern 500 3 >card.bin
objcopy -I binary -O elf32-i386 -B i386 --change-addresses 0x8000 \
    --rename-section .data=.text,alloc,load,contents,code card.bin card.elf
srec_cat card.bin -binary -offset 0x8000 -o card.hex -intel

"$top/scripts/readme-commands" flash-image >flash-image.sh
"$top/scripts/readme-commands" mcu-image >mcu-image.sh
sh -eu flash-image.sh || fail "the README's flash-image commands failed"
sh -eu mcu-image.sh || fail "the README's mcu-image commands failed"

"$bin/swsim" --record rec -s 127.0.0.2 >sim.out 2>&1 &
sim=$!
for i in $(seq 500); do grep -q "swsim ready" sim.out && break; sleep 0.01; done
grep -q "swsim ready" sim.out || fail "swsim did not start: $(cat sim.out)"

# The bytes of the image a loader exchange delivered: what follows its fields.
delivered() { tail -c "+$(($2 + 1))" "rec/127.0.0.2-$1.bin"; }

status=0
"$bin/flashburn" 127.0.0.2 firmware.srec >refused.out || status=$?
[ "$status" = 1 ] || fail "flashburn took objcopy's own output (status $status)"
grep -qx "error in  firmware.srec" refused.out || fail "no refusal: $(cat refused.out)"

"$bin/flashburn" 127.0.0.2 firmware.s3 >flash.out || fail "flashburn: $(cat flash.out)"
# key 27, flag 4, base 4, size 4
delivered flash-loader-1 39 | cmp - flash-expected.bin || fail "flash image differs"
grep -qx "base is 20000" flash.out || fail "load address: $(cat flash.out)"

n=0
for image in card.s19 card-from-hex.s19; do
    n=$((n + 1))
    "$bin/mcuburn" 127.0.0.2 3 "$image" >mcu.out || fail "mcuburn $image: $(cat mcu.out)"
    # key 46, flag 4, port 4, size 4; the card's flash starts at 0x8000 of the 64 KiB
    delivered "mcu-loader-$n" $((58 + 0x8000)) | head -c 500 | cmp - card.bin ||
        fail "$image: the card received other data"
done
echo "README image commands: flash and card images delivered byte for byte"
