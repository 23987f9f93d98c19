"""A long check (CI's .ci/run, not tools/test): quevra-run killed at random
moments while it writes the 606 MB wave over an old temp.txt, on the disk's
own file system (ext4 flushes a file renamed over another inside the rename).
After every kill no temporary file has a name, and temp.txt is the old bytes
or the complete new ones.
Usage: random_kills.py EXE WORKDIR [ROUNDS]"""
import hashlib
import os
import pathlib
import random
import shutil
import subprocess
import sys
import time

EXE = os.path.abspath(sys.argv[1])
WORK = pathlib.Path(sys.argv[2]) / "random-kills"
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 40
POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 149999990 0\r\n"  # 5 million pitches: 606 MB with --radius 10
OLD = b"ci 1 2 3 4 5\r\n"


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            h.update(chunk)
    return h.hexdigest()


def fresh():
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    (WORK / "jwc_temp.txt").write_bytes(POINTS)
    (WORK / "temp.txt").write_bytes(OLD)


def main():
    WORK.mkdir(parents=True, exist_ok=True)
    kind = subprocess.run(["stat", "-f", "-c", "%T", str(WORK)], capture_output=True, text=True).stdout.strip()
    print(f"file system of {WORK}: {kind}")
    times = []
    for _ in range(3):
        fresh()
        os.sync()
        start = time.monotonic()
        subprocess.run([EXE, "--radius", "10"], cwd=WORK, check=True)
        times.append(time.monotonic() - start)
    whole = sorted(times)[1]  # the median: the kills spread over a whole run
    new = digest(WORK / "temp.txt")
    size = (WORK / "temp.txt").stat().st_size
    print(f"an uninterrupted run: {whole:.2f} s, {size} bytes")
    failures, ends = [], {"old": 0, "new": 0}
    rng = random.Random(int(os.environ.get("QUEVRA_SEED", "27")))
    for n in range(ROUNDS):
        fresh()
        os.sync()  # the round before written back: each run meets the same disk
        child = subprocess.Popen([EXE, "--radius", "10"], cwd=WORK)
        time.sleep(rng.uniform(0, whole * 1.1))
        child.kill()
        child.wait()
        left = sorted(p.name for p in WORK.iterdir() if p.name not in ("jwc_temp.txt", "temp.txt"))
        data = WORK / "temp.txt"
        if data.stat().st_size == len(OLD) and data.read_bytes() == OLD:
            ends["old"] += 1
        elif data.stat().st_size == size and digest(data) == new:
            ends["new"] += 1
        else:
            failures.append(f"round {n}: temp.txt is neither the old file nor the new one")
        if left:
            failures.append(f"round {n}: named files left: {left}")
    shutil.rmtree(WORK, ignore_errors=True)
    print(f"{ROUNDS} kills: temp.txt old {ends['old']}, new {ends['new']}; {len(failures)} failures")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
