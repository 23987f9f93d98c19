#!/usr/bin/env python3
"""make_zip.py ZIP NAME=FILE...: the release zip, the same bytes for the same
files. The entries in the order given, then SHA256SUMS.txt of them (the
extension tells Windows to open it as text); every entry
dated SOURCE_DATE_EPOCH (UTC, in the 2-second steps a zip holds), with the same
attributes and compression, and nothing of the machine that made it."""
import hashlib
import os
import pathlib
import sys
import time
import zipfile

# Regular file, rw-r--r--, for unzip on Unix; Windows reads no attributes from it.
FILE_ATTRIBUTES = 0o100644 << 16
ZIP_EPOCH = 315532800  # 1980-01-01, the earliest date a zip entry can have


def entry(name, date_time):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = 3  # Unix, whatever the packing machine is
    info.external_attr = FILE_ATTRIBUTES
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    if len(sys.argv) < 3 or not all("=" in a for a in sys.argv[2:]):
        sys.exit(__doc__.split("\n")[0])
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        sys.exit("make_zip.py: SOURCE_DATE_EPOCH (seconds since 1970) is needed")
    date_time = time.gmtime(max(int(epoch), ZIP_EPOCH))[:6]

    files = []
    for argument in sys.argv[2:]:
        name, path = argument.split("=", 1)
        files.append((name, pathlib.Path(path).read_bytes()))
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
    files.append(("SHA256SUMS.txt", sums.encode("utf-8")))

    output = pathlib.Path(sys.argv[1])
    output.parent.mkdir(parents=True, exist_ok=True)
    partial = output.with_name(output.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in files:
            archive.writestr(entry(name, date_time), data, compresslevel=9)
    partial.replace(output)


if __name__ == "__main__":
    if sys.argv[1:2] in (["-h"], ["--help"]):
        print(__doc__.strip())
        sys.exit(0)
    main()
