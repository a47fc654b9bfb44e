#!/bin/bash
# Remakes the good and the encrypted archives beside this script (the zip_*.zip files are
# damaged ones kept as found). Needs python3, zip and 7z; the password is SECRET.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - <<'PY'
import io, zipfile

when = (2024, 6, 27, 12, 0, 0)
text = b"".join(b"line %d\r\n" % n for n in range(200))

def entry(name, method=zipfile.ZIP_STORED, system=3, attributes=0o644 << 16):
    info = zipfile.ZipInfo(name, when)
    info.compress_type = method
    info.create_system = system
    info.external_attr = attributes
    return info

with zipfile.ZipFile("stored.zip", "w") as z:
    z.writestr(entry("a.txt"), b"hello world\n")
    z.writestr(entry("书.txt"), "第一章\n".encode())

with zipfile.ZipFile("deflated.zip", "w") as z:
    z.writestr(entry("dir/", attributes=0o40755 << 16 | 0x10), b"")
    z.writestr(entry("a.txt", zipfile.ZIP_DEFLATED), text)

# Written to a stream that cannot seek: sizes and CRC-32 follow the data.
class Unseekable(io.RawIOBase):
    def __init__(self): self.out = bytearray()
    def writable(self): return True
    def write(self, b): self.out += b; return len(b)
stream = Unseekable()
with zipfile.ZipFile(stream, "w") as z:
    z.writestr(entry("a.txt", zipfile.ZIP_DEFLATED), text)
open("descriptor.zip", "wb").write(bytes(stream.out))

with zipfile.ZipFile("empty.zip", "w"):
    pass

# A name without the UTF-8 flag, in GBK, with the "\" of an archiver on DOS.
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr(entry("xxxx\\a.txt", system=0, attributes=0x20), b"hello\n")
gbk = "卷一".encode("gbk")
open("gbk_name.zip", "wb").write(buffer.getvalue().replace(b"xxxx\\a.txt", gbk + b"\\a.txt"))

# The directory lists the entries in another order than the file holds them.
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr(entry("first.txt"), b"1\n")
    z.writestr(entry("second.txt"), b"2\n")
data = buffer.getvalue()
start = data.index(b"PK\x01\x02")
second = data.index(b"PK\x01\x02", start + 4)
end = data.index(b"PK\x05\x06")
open("reordered.zip", "wb").write(data[:start] + data[second:end] + data[start:second] + data[end:])

with zipfile.ZipFile("symlink.zip", "w") as z:
    z.writestr(entry("link", attributes=0o120777 << 16), b"a.txt")
    z.writestr(entry("a.txt"), b"hello\n")
PY

printf 'hello zip64\n' > "$work/z.txt"
printf 'secret words\n%.0s' {1..20} > "$work/f.txt"
touch -d '2024-06-27 12:00:00' "$work/z.txt" "$work/f.txt"
rm -f zip64.zip zipcrypto.zip aes.zip plain.7z encrypted.7z encrypted_headers.7z
(cd "$work" && zip -q -X -fz "$OLDPWD/zip64.zip" z.txt)
(cd "$work" && zip -q -X -P SECRET "$OLDPWD/zipcrypto.zip" f.txt)
7z a -bd -bso0 -pSECRET -mem=AES256 aes.zip "$work/f.txt"
7z a -bd -bso0 plain.7z "$work/f.txt"
7z a -bd -bso0 -pSECRET -mhe=off encrypted.7z "$work/f.txt"
7z a -bd -bso0 -pSECRET -mhe=on encrypted_headers.7z "$work/f.txt"
