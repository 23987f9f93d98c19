"""The DXF peer comparison: ezdxf (Debian's python3-ezdxf, for the system's
interpreter) building and saving the same drawing as `quevra-run --dxf`, the
same ARC and LINE entities on the layer QUEVRA-WAVE in an R12 file, against
the whole quevra-run process. The wave's numbers are read from quevra-run's
temp.txt beforehand, outside the timing; ezdxf's time is building the
document and saving it. Rounds in random order, medians.
Usage: /usr/bin/python3 bench/ezdxf_peer.py QUEVRA_RUN [ROUNDS]   (folders under $TMPDIR)"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import ezdxf

EXE = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 7


def records(folder):
    arcs, lines = [], []
    with open(os.path.join(folder, "temp.txt"), "rb") as f:
        for line in f:
            fields = line.split()
            if fields[0] == b"ci":
                arcs.append(tuple(float(v) for v in fields[1:]))
            else:
                lines.append(tuple(float(v) for v in fields))
    return arcs, lines


def ezdxf_save(arcs, lines, path):
    start = time.perf_counter()
    doc = ezdxf.new("R12")
    doc.layers.add("QUEVRA-WAVE")
    msp = doc.modelspace()
    attributes = {"layer": "QUEVRA-WAVE"}
    for cx, cy, r, a, b in arcs:
        msp.add_arc((cx, cy), r, a, b, dxfattribs=attributes)
    for x1, y1, x2, y2 in lines:
        msp.add_line((x1, y1), (x2, y2), dxfattribs=attributes)
    doc.saveas(path)
    return time.perf_counter() - start


def quevra_save(folder):
    start = time.perf_counter()
    subprocess.run([EXE, "--dxf", "wave.dxf"], cwd=folder, check=True)
    return time.perf_counter() - start


def main():
    print(f"ezdxf {ezdxf.__version__}, {ROUNDS} rounds in random order, medians")
    for pitches in (1000, 100000):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "jwc_temp.txt"), "wb") as f:
                f.write(b"hp1 0 0 0 0\r\nhp2 0 0 %d 0\r\n" % (40 + 30 * pitches))
            subprocess.run([EXE], cwd=folder, check=True)
            arcs, lines = records(folder)
            times = {"quevra-run --dxf": [], "ezdxf": []}
            for _ in range(ROUNDS):
                order = list(times)
                random.shuffle(order)
                for name in order:
                    times[name].append(quevra_save(folder) if name != "ezdxf" else
                                       ezdxf_save(arcs, lines, os.path.join(folder, "ezdxf.dxf")))
            ours, theirs = (statistics.median(times[n]) * 1e3 for n in ("quevra-run --dxf", "ezdxf"))
            print(f"{pitches:>7} pitches ({len(arcs) + len(lines)} entities): quevra-run --dxf {ours:.2f} ms,"
                  f" ezdxf {theirs:.1f} ms, ezdxf / quevra-run {theirs / ours:.0f}")


main()
