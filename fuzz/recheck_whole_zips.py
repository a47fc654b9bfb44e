#!/usr/bin/env python3
"""Goes over zips that the archive check called whole with Python's zipfile, which must read each
entry to its end with the right CRC-32 (as testzip does; an encrypted entry only as far as its
header). Prints the counts and every file zipfile rejects; exits 1 when it rejects one.

    python3 fuzz/recheck_whole_zips.py FOLDER
"""
import pathlib
import sys
import zipfile


def verdict(path):
    with zipfile.ZipFile(path) as archive:
        encrypted = unsupported = False
        for entry in archive.infolist():
            try:
                with archive.open(entry) as data:
                    while data.read(1 << 20):
                        pass
            except NotImplementedError:  # a RuntimeError too: caught first
                unsupported = True
            except RuntimeError as error:
                if "encrypted" not in str(error):
                    raise
                encrypted = True
        return "encrypted" if encrypted else "beyond zipfile" if unsupported else "whole"


counts = {"whole": 0, "encrypted": 0, "beyond zipfile": 0, "rejected": 0}
for path in sorted(pathlib.Path(sys.argv[1]).iterdir()):
    try:
        counts[verdict(path)] += 1
    except NotImplementedError:  # a method or version zipfile does not read: it cannot tell
        counts["beyond zipfile"] += 1
    except Exception as error:  # any other refusal: zipfile cannot read it whole
        counts["rejected"] += 1
        print(f"{path}: {error!r}")
print(", ".join(f"{name}: {count}" for name, count in counts.items()))
sys.exit(1 if counts["rejected"] else 0)
