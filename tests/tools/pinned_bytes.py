"""The bytes of temp.txt and of the DXF, pinned: the same points and fields
give the same files from one release to the next. Each wave of the table is
run by quevra-run as a user runs it, once for temp.txt and once with --dxf,
and the SHA-256 of each whole file is compared with the one held for this
platform: the native build, and the Windows build under Wine, whose maths
library may round a sine or an arc tangent differently in the last digit; the
32-bit Windows build ("wine-x86", Wine's 32-bit maths library) has digests of
its own only where they differ from the 64-bit build's.

The rule: a change that means to alter the bytes (an order of arithmetic, the
DXF header, a number's digits) changes this table in the same commit and says
in its message why the bytes change. Any other change leaves it as it is. A
digest that no longer matches is a change of output, made on purpose or not
at all; `--print` gives the digests the build writes now, to paste in.

Usage: pinned_bytes.py [--print] WORKDIR EXE [EMULATOR...]"""
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

PRINT = sys.argv[1:2] == ["--print"]
ARGS = sys.argv[1 + PRINT:]
WORK = pathlib.Path(ARGS[0]) / "pinned-bytes"
COMMAND = ARGS[2:] + [ARGS[1]]


def pe_machine(path):
    """The machine field of a PE executable's header (0x8664 x64, 0x14c x86)."""
    data = pathlib.Path(path).read_bytes()[:4096]
    header = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[header + 4:header + 6], "little")


PLATFORM = "native" if len(ARGS) <= 2 else "wine-x86" if pe_machine(ARGS[1]) == 0x14C else "wine"
ENV = dict(os.environ, LC_ALL="C.UTF-8")
WATCHDOG = 60
DEFAULT_POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"

# name, point file (None: the default one), arguments, and per platform the
# digests of temp.txt and of the DXF. The directions marked "atan2" are among
# those where std::atan2(|dy|, |dx|) rounds differently from the arc tangent of
# the rounded quotient |dy / dx| that the wave takes (one in six or seven).
WAVES = [
    ("defaults", None, [], {
        "native": ("0b93e0d4273550b283f06474c7bfe37b08c8878a1415fc9e184b5a4f184ef06c",
                   "373661d20c26c6f7047dcfa1beda1775b790b649ca6a32e8d0c5791a5989b1e7"),
        "wine": ("0b93e0d4273550b283f06474c7bfe37b08c8878a1415fc9e184b5a4f184ef06c",
                 "373661d20c26c6f7047dcfa1beda1775b790b649ca6a32e8d0c5791a5989b1e7"),
    }),
    ("tatami", None, ["--height", "54", "--radius", "10", "--width", "15"], {
        "native": ("045029d42c3b97214dfaca32641f9dc0498f3ba6e02e61f0913e6d84037bfd1c",
                   "dafaf7223c9d4b0c9b6a0a3e1ada52709c9e60e45da274726e9f355e3fcc1235"),
        "wine": ("045029d42c3b97214dfaca32641f9dc0498f3ba6e02e61f0913e6d84037bfd1c",
                 "dafaf7223c9d4b0c9b6a0a3e1ada52709c9e60e45da274726e9f355e3fcc1235"),
    }),
    ("slanted 3:4", b"hp1 0 0 0 0\r\nhp2 0 0 2400.0032 1800.0024\r\n", [], {
        "native": ("73d958bc7ec64ddaf4625232e48260393ac3359185d6264c02fc3e71a4846b5d",
                   "48615465a845002aa1946b61c921ad34032a902acd34f82fce131786d1bb3f5e"),
        "wine": ("73d958bc7ec64ddaf4625232e48260393ac3359185d6264c02fc3e71a4846b5d",
                 "48615465a845002aa1946b61c921ad34032a902acd34f82fce131786d1bb3f5e"),
    }),
    ("slanted 45 degrees", None, ["--base", "10,10", "--direction", "310,310"], {
        "native": ("327bea8c9a2b0e2153b55cc35f8f88b56ea717469170536e9135bfa2f25b5986",
                   "3feda1315c1ef06150c53bae1b85c53e7f55f779a23d88baa0ca324f61f73068"),
        "wine": ("327bea8c9a2b0e2153b55cc35f8f88b56ea717469170536e9135bfa2f25b5986",
                 "3feda1315c1ef06150c53bae1b85c53e7f55f779a23d88baa0ca324f61f73068"),
    }),
    ("slanted 283.5 degrees, atan2", None, ["--base", "0,0", "--direction", "233.445,-972.37"], {
        "native": ("3f3ddaa21b78a73f52f307cee665db752a886382c604f291872263966a903622",
                   "76abe6008e820b4b4a023a08d6df611d751ffe9cde53add41dcf367d2f449409"),
        "wine": ("3f3ddaa21b78a73f52f307cee665db752a886382c604f291872263966a903622",
                 "76abe6008e820b4b4a023a08d6df611d751ffe9cde53add41dcf367d2f449409"),
        "wine-x86": ("9eb26bb996bdb62a6475b498c3be557b68ebd6580d1181555adc71e87ed7dc2f",
                     "833da1a45872d8a24614bc9a745dabc3c3801affd01bf8bae4be43c49b4de471"),
    }),
    ("slanted 313.5 degrees, atan2", None, ["--base", "0,0", "--direction", "688.355,-725.374"], {
        "native": ("c89c38646090cb75467fad4222b38f0d71336cffa436362831b4cff455a4a06d",
                   "83bb727618b92eaab9d29ebbec50eee1beb619722e050f942a6799f8aeea97da"),
        "wine": ("c89c38646090cb75467fad4222b38f0d71336cffa436362831b4cff455a4a06d",
                 "83bb727618b92eaab9d29ebbec50eee1beb619722e050f942a6799f8aeea97da"),
    }),
    ("slanted 115.5 degrees, atan2", None, ["--base", "0,0", "--direction", "-430.511,902.585"], {
        "native": ("317513af056f0fff29fb0edebd4da2414cf8dfd6130bba72dc2fa15ea7d740fc",
                   "29251f40ddd63d3c1405ca6b02f14c2281c482e14df1ccf0d3331ee76bef3063"),
        "wine": ("30fed462d86e2925d171d3c042e152b73958b9f7a203aea3ca4333dfe2c623bb",
                 "416dc3eeae8254986b9ebe5e08d91ba7476103e309d10df2bb2000e258e99ca4"),
        "wine-x86": ("317513af056f0fff29fb0edebd4da2414cf8dfd6130bba72dc2fa15ea7d740fc",
                     "29251f40ddd63d3c1405ca6b02f14c2281c482e14df1ccf0d3331ee76bef3063"),
    }),
    ("slanted 193.5 degrees, atan2", None, ["--base", "0,0", "--direction", "-972.37,-233.445"], {
        "native": ("512f8c6447261efe89d484732d4cfa13fdb61c986678a28911e0e8c57b4293d3",
                   "4e2958c9cdc26207b5a504a4595baa690fd79c38f2f59ecfc8b6f33b9d8f30fc"),
        "wine": ("512f8c6447261efe89d484732d4cfa13fdb61c986678a28911e0e8c57b4293d3",
                 "4e2958c9cdc26207b5a504a4595baa690fd79c38f2f59ecfc8b6f33b9d8f30fc"),
    }),
    ("separate turns", None, ["--radius", "10", "--width", "30", "--base", "0,0", "--direction", "290,70"], {
        "native": ("68daf0b161e170ab4f2dd65894828f6e778c0a6b08ba1273d1c2a7511a770349",
                   "7374d2e955cfade2592a9be6df6f3718687abbaea58d61a258c2dc1ca848a59e"),
        "wine": ("68daf0b161e170ab4f2dd65894828f6e778c0a6b08ba1273d1c2a7511a770349",
                 "7374d2e955cfade2592a9be6df6f3718687abbaea58d61a258c2dc1ca848a59e"),
    }),
    ("2R = W", None, ["--radius", "15", "--width", "30", "--base", "0,0", "--direction", "300,40"], {
        "native": ("d934b8511692a0117d79f70a6e1eac67d033a7c636a87f09fd995b54a20e1f8c",
                   "9170eb48bb1cd5db057e8b95ea9afd45ab897e95576ed71437f21331af6b9eeb"),
        "wine": ("d934b8511692a0117d79f70a6e1eac67d033a7c636a87f09fd995b54a20e1f8c",
                 "9170eb48bb1cd5db057e8b95ea9afd45ab897e95576ed71437f21331af6b9eeb"),
    }),
    ("uniform, odd count", None, ["--uniform", "--width", "29", "--base", "0,0", "--direction", "190,0"], {
        "native": ("65667b96308aa9170b24dae334220ea6173b83b83ba7194888e27c1419456f41",
                   "d2124dd4370abeee6d02ecc55e9278ce591e4ee905fecba633afb304c5db5b0d"),
        "wine": ("65667b96308aa9170b24dae334220ea6173b83b83ba7194888e27c1419456f41",
                 "d2124dd4370abeee6d02ecc55e9278ce591e4ee905fecba633afb304c5db5b0d"),
    }),
    ("uniform, even count", None, ["--uniform", "--width", "29", "--base", "5,-3", "--direction", "133.4,168.2"], {
        "native": ("ae75e99e91c0d82aae6c7dc81f9d15531158f0cabc3683e494de398fe1b01854",
                   "f35efcb9ae154c6a98377264dbd0094495580dabfbd137daa5f5dd956ed7fef7"),
        "wine": ("ae75e99e91c0d82aae6c7dc81f9d15531158f0cabc3683e494de398fe1b01854",
                 "f35efcb9ae154c6a98377264dbd0094495580dabfbd137daa5f5dd956ed7fef7"),
    }),
    ("far from the origin", b"hp1 0 0 0 0\r\nhp2 0 0 0 0\r\n",
     ["--base", "123456789.125,-98765432.5", "--direction", "123457089.375,-98765012.25"], {
        "native": ("9b25aff2b7a4423aa26b4b25cf61a6e0465466527bb542b513d6488969997e8c",
                   "0ac7a95eb43a8b47f2c77d62219b1dad66d25ae1dcb1c7a298bd3646232b7de9"),
        "wine": ("9b25aff2b7a4423aa26b4b25cf61a6e0465466527bb542b513d6488969997e8c",
                 "0ac7a95eb43a8b47f2c77d62219b1dad66d25ae1dcb1c7a298bd3646232b7de9"),
    }),
    ("along -x", None, ["--base", "0,0", "--direction", "-300,0"], {
        "native": ("4994c2e23f9c319c5dac78425565f5fba0aa1ad6dacf552fcaa6861698ef65b8",
                   "c61c3b7867cc3839cea91e154f2a83ce365c07e3aade387b51f28e59a5cde494"),
        "wine": ("4994c2e23f9c319c5dac78425565f5fba0aa1ad6dacf552fcaa6861698ef65b8",
                 "c61c3b7867cc3839cea91e154f2a83ce365c07e3aade387b51f28e59a5cde494"),
    }),
    ("along -y", None, ["--base", "7,7", "--direction", "7,-293"], {
        "native": ("d22397a75b216354bb4d967611b6cf7b302e3cade540b86bac9a6437b1b0f870",
                   "721c84bf7d6ae2342b3f12fa86d0f7fccb5f3bf5be09187acf145bf9c873a43f"),
        "wine": ("d22397a75b216354bb4d967611b6cf7b302e3cade540b86bac9a6437b1b0f870",
                 "721c84bf7d6ae2342b3f12fa86d0f7fccb5f3bf5be09187acf145bf9c873a43f"),
    }),
    ("along +y", None, ["--base", "0,0", "--direction", "0,300"], {
        "native": ("2a94cd660e7135e5689cb45c6c7b02dcda7dc1c7f16112ade8b3bd980e826b0e",
                   "6bca8b2f6619c296d23d2f006278b1c17340b958bb3c443cdd54143b4e4f3f6f"),
        "wine": ("2a94cd660e7135e5689cb45c6c7b02dcda7dc1c7f16112ade8b3bd980e826b0e",
                 "6bca8b2f6619c296d23d2f006278b1c17340b958bb3c443cdd54143b4e4f3f6f"),
    }),
    ("third quadrant", None, ["--base", "-10,-20", "--direction", "-250.5,-190.25"], {
        "native": ("fa27dd30dfa66eb1b1e9d6ae48a1924ec846ec97d73e2053cc6034f78e88f5eb",
                   "003c44f94aca1c71a392e60a758413ea1e267d19cb3b359661f8d0ae0ca34767"),
        "wine": ("fa27dd30dfa66eb1b1e9d6ae48a1924ec846ec97d73e2053cc6034f78e88f5eb",
                 "003c44f94aca1c71a392e60a758413ea1e267d19cb3b359661f8d0ae0ca34767"),
    }),
    # The fraction cache's case: alternating x of v and 2v with fractional steps.
    ("fractional width", None,
     ["--height", "100", "--radius", "10", "--width", "20.25", "--base", "0,0", "--direction", "1000,0"], {
        "native": ("94c03f6aa678c740d2c37ae16fbaee31136e54b14da97cd644c3f887925d44de",
                   "1c8d8e1de42b78595cf07d465e4994654cdcb6bb1841259763953c019765c349"),
        "wine": ("94c03f6aa678c740d2c37ae16fbaee31136e54b14da97cd644c3f887925d44de",
                 "1c8d8e1de42b78595cf07d465e4994654cdcb6bb1841259763953c019765c349"),
    }),
    ("fractional fields, slanted", None,
     ["--height", "54.75", "--radius", "7.125", "--width", "19.5", "--base", "0.5,-0.25",
      "--direction", "400.125,300.0625"], {
        "native": ("7392de5209c0ff019c319faf4f6f0c4901acfeb03109da40762dc355c70497fb",
                   "afa609e18c63e0950613c307e51c4f40ec119cdbbcef618b80685017786504d4"),
        "wine": ("7392de5209c0ff019c319faf4f6f0c4901acfeb03109da40762dc355c70497fb",
                 "afa609e18c63e0950613c307e51c4f40ec119cdbbcef618b80685017786504d4"),
    }),
    # A path: one wave per segment, a zero-length one skipped, into one file.
    ("path of three segments", None,
     ["--path", "0,0;300,0;300,0;300,240.5;-50.25,400"], {
        "native": ("cfb2347cb3ffa3576e400a45f17111ef2b2658def6da52e9bee2be4132fa9d72",
                   "715f4c71486d3065fc9908b405c89070f991b961c239d07ecfa7b2653ac19d78"),
        "wine": ("cfb2347cb3ffa3576e400a45f17111ef2b2658def6da52e9bee2be4132fa9d72",
                 "715f4c71486d3065fc9908b405c89070f991b961c239d07ecfa7b2653ac19d78"),
    }),
    # Longer than the writer's buffer: written by the second thread where the
    # process has more than one CPU, by its own where it has one.
    ("long, along +x", b"hp1 0 0 0 0\r\nhp2 0 0 60040 0\r\n", [], {
        "native": ("84109659edcae5cda967802cd5e9d1a90d0228cb86e15be2b755f4ba2d0f6c69",
                   "c919d000ca154d21b289aca89c2bed47346019a72f8ea682b61f757c378503ac"),
        "wine": ("84109659edcae5cda967802cd5e9d1a90d0228cb86e15be2b755f4ba2d0f6c69",
                 "c919d000ca154d21b289aca89c2bed47346019a72f8ea682b61f757c378503ac"),
    }),
    ("long, slanted 3:4", b"hp1 0 0 0 0\r\nhp2 0 0 48032 36024\r\n", [], {
        "native": ("e1c32afcbc0e1d48952fd7ab473ae2b991d0e70f22b946925e7a5833a789ea51",
                   "e2fadb0f9a29dc8465b5b1adcca56fcbd54ff9aabc63cf7f62ca65fe23490f98"),
        "wine": ("e1c32afcbc0e1d48952fd7ab473ae2b991d0e70f22b946925e7a5833a789ea51",
                 "e2fadb0f9a29dc8465b5b1adcca56fcbd54ff9aabc63cf7f62ca65fe23490f98"),
    }),
    ("identical points: the message", b"hp1 0 0 0 0\r\nhp2 0 0 0 0\r\n", [], {
        "native": ("10804a75b3c85167cda274bc1c325d47123e4dc813dc389edca99a49bffbd323",
                   None),
        "wine": ("10804a75b3c85167cda274bc1c325d47123e4dc813dc389edca99a49bffbd323",
                 None),
    }),
]


def run_wave(points, args, dxf):
    """The digest of the file the run writes in a fresh folder, or None when
    it writes none (the message of identical points has no place in a DXF:
    status 3)."""
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    (WORK / "jwc_temp.txt").write_bytes(points or DEFAULT_POINTS)
    done = subprocess.run(COMMAND + args + (["--dxf", "wave.dxf"] if dxf else []), cwd=WORK,
                          capture_output=True, timeout=WATCHDOG, env=ENV)
    written = WORK / ("wave.dxf" if dxf else "temp.txt")
    if done.returncode == 3 and dxf and not written.exists():
        return None
    if done.returncode != 0:
        raise AssertionError(f"{args}: status {done.returncode}, {done.stderr!r}")
    return hashlib.sha256(written.read_bytes()).hexdigest()


class PinnedBytes(unittest.TestCase):
    def test_every_wave_writes_its_pinned_bytes(self):
        for name, points, args, digests in WAVES:
            for dxf, kind in ((False, "temp.txt"), (True, "DXF")):
                with self.subTest(wave=name, file=kind):
                    pinned = digests.get(PLATFORM) or digests["wine"]  # x86: the x64's unless its own
                    self.assertEqual(run_wave(points, args, dxf), pinned[dxf],
                                     f"{name}: the {kind} bytes changed")

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)


def quoted(digest):
    return "None" if digest is None else f'"{digest}"'


if __name__ == "__main__":
    if PRINT:
        for name, points, args, _ in WAVES:
            print(f'{name}:\n        "{PLATFORM}": ({quoted(run_wave(points, args, False))},\n'
                  f'                   {quoted(run_wave(points, args, True))}),')
        shutil.rmtree(WORK, ignore_errors=True)
        sys.exit(0)
    unittest.main(argv=sys.argv[:1], verbosity=2)
