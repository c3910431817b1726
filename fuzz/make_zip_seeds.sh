#!/usr/bin/env bash
# Writes the zip target's seed corpus (fuzz/corpus/zip): small archives with the methods the
# reader knows, and one entry's compressed data per codec. A first byte of 0 marks an
# archive; 1 to 7 pick stored, deflate, Deflate64, bzip2, LZMA, Zstandard or XZ, followed by
# the entry's size in two bytes and its compressed data.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/zip"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
printf 'plugin text, plugin text, plugin text: %s\n' "$(seq 1 20 | tr '\n' ' ')" > data.txt
printf '{"name":"P","version":1}' > plugin.json

python3 - "$out" <<'PY'
import struct, sys, zipfile, lzma, bz2, zlib, io
out = sys.argv[1]
data = open("data.txt", "rb").read()

def archive(name, method):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        z.write("plugin.json")
        z.write("data.txt")
    open(f"{out}/{name}", "wb").write(b"\0" + buf.getvalue())

archive("stored.zip.bin", zipfile.ZIP_STORED)
archive("deflate.zip.bin", zipfile.ZIP_DEFLATED)
archive("bzip2.zip.bin", zipfile.ZIP_BZIP2)
archive("lzma.zip.bin", zipfile.ZIP_LZMA)

def codec(name, selector, compressed):
    open(f"{out}/{name}", "wb").write(bytes([selector]) + struct.pack(">H", len(data)) + compressed)

raw = zlib.compressobj(9, zlib.DEFLATED, -15)
codec("stored.codec.bin", 1, data)
codec("deflate.codec.bin", 2, raw.compress(data) + raw.flush())
codec("bzip2.codec.bin", 4, bz2.compress(data))
# ZIP's LZMA entries: version 2 bytes, properties size 2 bytes, properties, raw LZMA1 data.
filters = [{"id": lzma.FILTER_LZMA1}]
props = lzma._encode_filter_properties(filters[0])
codec("lzma.codec.bin", 5, b"\x09\x14" + struct.pack("<H", len(props)) + props +
      lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters))
codec("xz.codec.bin", 7, lzma.compress(data, format=lzma.FORMAT_XZ))
PY

zstd -q -19 -c data.txt > data.zst
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
data = open("data.txt", "rb").read()
open(f"{out}/zstd.codec.bin", "wb").write(b"\x06" + struct.pack(">H", len(data)) + open("data.zst", "rb").read())
PY

# Deflate64, from 7-Zip, as an archive and as one entry's data.
7z a -tzip -mm=Deflate64 -mx=9 d64.zip data.txt plugin.json >/dev/null
python3 - "$out" <<'PY'
import struct, sys, zipfile
out = sys.argv[1]
blob = open("d64.zip", "rb").read()
open(f"{out}/deflate64.zip.bin", "wb").write(b"\0" + blob)
with zipfile.ZipFile("d64.zip") as z:
    info = z.getinfo("data.txt")
off = info.header_offset
name_len, extra_len = struct.unpack("<HH", blob[off + 26:off + 30])
start = off + 30 + name_len + extra_len
data = blob[start:start + info.compress_size]
open(f"{out}/deflate64.codec.bin", "wb").write(b"\x03" + struct.pack(">H", info.file_size) + data)
PY
