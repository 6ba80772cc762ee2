#!/usr/bin/env python3
# Writes the small seed corpora of the fuzz targets into corpus/<target>/. Run it again
# after changing a seed here; the files it writes are kept in the repository.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)


def srecord(kind, address, data, address_bytes):
    body = address.to_bytes(address_bytes, "big") + bytes(data)
    count = len(body) + 1
    checksum = 0xFF - ((count + sum(body)) & 0xFF)
    return "S%d%02X%s%02X\n" % (kind, count, body.hex().upper(), checksum)


def s3_file(base, image, chunk=16):
    lines = [srecord(3, base + at, image[at:at + chunk], 4) for at in range(0, len(image), chunk)]
    return "".join(lines) + "S9030000FC\n"


def s19_file(records):
    lines = ["S00600004844521B\n"]
    for address, data in records:
        for at in range(0, len(data), 16):
            lines.append(srecord(1, address + at, data[at:at + 16], 2))
    return "".join(lines) + "S9030000FC\n"


version = b"Type: PX6G \n\0Compiled on:\n\0Jul 30 2001\0" + b"14:53:36\0"
seed("s3_image", "image", s3_file(0x10000, bytes(range(48))))
seed("s3_image", "release", s3_file(0x20000, b"\x01\x02firmware release 4.2 for kx\0\0tail"))
seed("s3_image", "gap", srecord(3, 0x100, b"ab", 4) + srecord(3, 0x200, b"cd", 4))
seed("s3_image", "header_first", "S00600004844521B\n" + s3_file(0, b"xyz"))
seed("s19_image", "firmware", s19_file([(0x8000, b"\x9d" * 8 + version), (0xFFFE, b"\x80\x00")]))
seed("s19_image", "no_flash", s19_file([(0x0100, b"\x01")]))
seed("s19_image", "no_end", s19_file([(0x8000, version)])[:-11])
seed("firmware_version", "both", "Type: PX6G \nCompiled on:\nJul 30 2001\n14:53:36\n\0"
     "Type: PX6K \nCompiled on:\nAug  2 2003\n09:00:01\n\0/images\0/")
seed("firmware_version", "unknown_type", "Type: HAL9000 \nCompiled on:\nFoo 1 1\n\0Compiled on:\n")
seed("web_tokens", "page", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
     "<html><body><table><tr><td>Port 1</td><td>12345</td></tr></table></body></html>\n")
seed("web_tokens", "unclosed", "a <b c\0<d>e < f > g<")
# Words, white space, tags and NULs across 16-byte blocks: long words, long runs of tags and
# NULs, a tag in every position of a block, and high bytes.
seed("web_tokens", "blocks", "".join("x" * k + " <t u>y\t<z\0w\r\n" for k in range(20)) +
     "<p><q><r>" + " " * 20 + "longwordlongwordlongword" + "\0" * 40 + "\xa0\x85end<" * 3)
seed("switch_file", "list", "127.0.0.1\n10.1.2.3\n# none\n300.1.2.3 extra\n1.2.3\n")
seed("switch_file", "empty", "")


def framed(record):
    return struct.pack(">i", len(record)) + record


def test_port(kind, parameter, stream):
    return bytes([kind]) + struct.pack(">I", parameter) + stream


def jw_state(port, bad_routes):
    return struct.pack(">15i", 36, 0, port, 100, 5, 0, 1, 0, 0, 0, 0, bad_routes, 0, 1, 0)


seed("test_port", "version", test_port(0, 0, framed(struct.pack(">ii", 0, 0) +
                                                     b"kx release 7".ljust(204, b"\0"))))
seed("test_port", "uptime", test_port(5, 0, framed(struct.pack(">iii", 2, 0, 3600))))
seed("test_port", "reboot_wrong_size", test_port(1, 0, framed(b"\0" * 12)))
seed("test_port", "counters", test_port(14, 0, framed(struct.pack(">iiii", 16, 0, 2, 0) +
                                                      b"\0\0\0\0\0\0\0\x07" * 768)))
seed("test_port", "jw_counters", test_port(15, 0, struct.pack(">i", 120) +
                                           jw_state(0, 0) + jw_state(1, 3)))
seed("test_port", "jw_routes", test_port(16, 1, struct.pack(">i", 60) + jw_state(0, 9)))
seed("test_port", "link", test_port(17, 0, struct.pack(">5i", 12, 0, 20, 1, 0) * 3))
seed("test_port", "serial", test_port(18, 0x00040004, framed(
    struct.pack(">8i", 8, 0, 0, 1, 2, 4, 4, 1) + b"\0" * 8160)))


def answer(sender, length=8, instance=True, answer_type=True, payload=b""):
    form = length | (32 if instance else 0) | (64 if answer_type else 0)
    return bytes([sender, form]) + payload.ljust(length, b"\0")


seed("rollcall", "three", answer(0) + answer(1) + answer(0) + answer(2))
seed("rollcall", "strangers", answer(160) + answer(3, length=9) + answer(4, instance=False) +
     answer(5, answer_type=False, payload=struct.pack(">i", 2)))
seed("rollcall", "many", b"".join(answer(i) for i in range(120)))
seed("notification_line", "bad_crc", struct.pack(">i6s2s5i", 15, b"\0\x60\xdd\x01\x02\x03",
                                                 b"", 3, 10, 0, 4, 11) + b"\x0a\0\0\x05" + b"\xff")
seed("notification_line", "unknown", struct.pack(">i6s2s5i", 99, b"", b"", -1, -2, -3, -4, 0) +
     b"\x7f\0\0\x01" + b"\x10")
