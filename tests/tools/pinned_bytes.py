"""The bytes of temp.txt and of the DXF, pinned: the same points and fields
give the same files from one release to the next. Each wave of the table is
run by quevra-run as a user runs it, once for temp.txt and once with --dxf,
and the SHA-256 of each whole file is compared with the one held for this
platform: the native build, and the Windows build under Wine, whose maths
library may round a sine or an arc tangent differently in the last digit.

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
PLATFORM = "wine" if len(ARGS) > 2 else "native"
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
                   "20bbb1a3a433f88c089058ad1ebfff4df04e621ea0d1923ded91cbba2f632d12"),
        "wine": ("0b93e0d4273550b283f06474c7bfe37b08c8878a1415fc9e184b5a4f184ef06c",
                 "20bbb1a3a433f88c089058ad1ebfff4df04e621ea0d1923ded91cbba2f632d12"),
    }),
    ("tatami", None, ["--height", "54", "--radius", "10", "--width", "15"], {
        "native": ("045029d42c3b97214dfaca32641f9dc0498f3ba6e02e61f0913e6d84037bfd1c",
                   "540c8bbb3759be76d67dbc9d80f3182e29595be3baf85865c113ed4d8ac1afd0"),
        "wine": ("045029d42c3b97214dfaca32641f9dc0498f3ba6e02e61f0913e6d84037bfd1c",
                 "540c8bbb3759be76d67dbc9d80f3182e29595be3baf85865c113ed4d8ac1afd0"),
    }),
    ("slanted 3:4", b"hp1 0 0 0 0\r\nhp2 0 0 2400.0032 1800.0024\r\n", [], {
        "native": ("73d958bc7ec64ddaf4625232e48260393ac3359185d6264c02fc3e71a4846b5d",
                   "793ee99011c658d8da1e09f393b0ba41221ee04fce45086e1a1202bbf2cbb655"),
        "wine": ("73d958bc7ec64ddaf4625232e48260393ac3359185d6264c02fc3e71a4846b5d",
                 "793ee99011c658d8da1e09f393b0ba41221ee04fce45086e1a1202bbf2cbb655"),
    }),
    ("slanted 45 degrees", None, ["--base", "10,10", "--direction", "310,310"], {
        "native": ("327bea8c9a2b0e2153b55cc35f8f88b56ea717469170536e9135bfa2f25b5986",
                   "04887794b265db16815d65445a852226db88dbe0159d78d523c54cada4b50aab"),
        "wine": ("327bea8c9a2b0e2153b55cc35f8f88b56ea717469170536e9135bfa2f25b5986",
                 "04887794b265db16815d65445a852226db88dbe0159d78d523c54cada4b50aab"),
    }),
    ("slanted 283.5 degrees, atan2", None, ["--base", "0,0", "--direction", "233.445,-972.37"], {
        "native": ("3f3ddaa21b78a73f52f307cee665db752a886382c604f291872263966a903622",
                   "17c708cf0d54cf07535d0fb00ac8ccddd73d0c9addd8dcd07811b712f6a26a05"),
        "wine": ("3f3ddaa21b78a73f52f307cee665db752a886382c604f291872263966a903622",
                 "17c708cf0d54cf07535d0fb00ac8ccddd73d0c9addd8dcd07811b712f6a26a05"),
    }),
    ("slanted 313.5 degrees, atan2", None, ["--base", "0,0", "--direction", "688.355,-725.374"], {
        "native": ("c89c38646090cb75467fad4222b38f0d71336cffa436362831b4cff455a4a06d",
                   "140d9de4d6a6af14793641ed1cfccb918a810b5a046b3fc19d6a88859d905414"),
        "wine": ("c89c38646090cb75467fad4222b38f0d71336cffa436362831b4cff455a4a06d",
                 "140d9de4d6a6af14793641ed1cfccb918a810b5a046b3fc19d6a88859d905414"),
    }),
    ("slanted 115.5 degrees, atan2", None, ["--base", "0,0", "--direction", "-430.511,902.585"], {
        "native": ("317513af056f0fff29fb0edebd4da2414cf8dfd6130bba72dc2fa15ea7d740fc",
                   "5c346e148a78b0da3c80f9afe5b50364e8c51884bbffd5cd44d4fa7111fd371f"),
        "wine": ("30fed462d86e2925d171d3c042e152b73958b9f7a203aea3ca4333dfe2c623bb",
                 "2b20978ef1cc7c9ad7426854a331c455e97b6f22a8cc90ed15d713e43236b7dc"),
    }),
    ("slanted 193.5 degrees, atan2", None, ["--base", "0,0", "--direction", "-972.37,-233.445"], {
        "native": ("512f8c6447261efe89d484732d4cfa13fdb61c986678a28911e0e8c57b4293d3",
                   "6d061239f7784373c79b33875767bcda1818433b292386241d7de92160830829"),
        "wine": ("512f8c6447261efe89d484732d4cfa13fdb61c986678a28911e0e8c57b4293d3",
                 "6d061239f7784373c79b33875767bcda1818433b292386241d7de92160830829"),
    }),
    ("separate turns", None, ["--radius", "10", "--width", "30", "--base", "0,0", "--direction", "290,70"], {
        "native": ("68daf0b161e170ab4f2dd65894828f6e778c0a6b08ba1273d1c2a7511a770349",
                   "dd3dd135995adb067cf8220d172824b3529e08e29227a89681e45d699f54849e"),
        "wine": ("68daf0b161e170ab4f2dd65894828f6e778c0a6b08ba1273d1c2a7511a770349",
                 "dd3dd135995adb067cf8220d172824b3529e08e29227a89681e45d699f54849e"),
    }),
    ("2R = W", None, ["--radius", "15", "--width", "30", "--base", "0,0", "--direction", "300,40"], {
        "native": ("d934b8511692a0117d79f70a6e1eac67d033a7c636a87f09fd995b54a20e1f8c",
                   "946772095554a5cb47de9a813895c9f6e7d13aaddabcc3e592252772b5a1f7fb"),
        "wine": ("d934b8511692a0117d79f70a6e1eac67d033a7c636a87f09fd995b54a20e1f8c",
                 "946772095554a5cb47de9a813895c9f6e7d13aaddabcc3e592252772b5a1f7fb"),
    }),
    ("uniform, odd count", None, ["--uniform", "--width", "29", "--base", "0,0", "--direction", "190,0"], {
        "native": ("65667b96308aa9170b24dae334220ea6173b83b83ba7194888e27c1419456f41",
                   "7c226a279370a15b6b9d3c16f7c6c03699838d09943017963fb0d6cc45c74170"),
        "wine": ("65667b96308aa9170b24dae334220ea6173b83b83ba7194888e27c1419456f41",
                 "7c226a279370a15b6b9d3c16f7c6c03699838d09943017963fb0d6cc45c74170"),
    }),
    ("uniform, even count", None, ["--uniform", "--width", "29", "--base", "5,-3", "--direction", "133.4,168.2"], {
        "native": ("ae75e99e91c0d82aae6c7dc81f9d15531158f0cabc3683e494de398fe1b01854",
                   "7d19a1c23b6bd251901049f34390e51fd9e52eba989a219d2ba82e169234826b"),
        "wine": ("ae75e99e91c0d82aae6c7dc81f9d15531158f0cabc3683e494de398fe1b01854",
                 "7d19a1c23b6bd251901049f34390e51fd9e52eba989a219d2ba82e169234826b"),
    }),
    ("far from the origin", b"hp1 0 0 0 0\r\nhp2 0 0 0 0\r\n",
     ["--base", "123456789.125,-98765432.5", "--direction", "123457089.375,-98765012.25"], {
        "native": ("9b25aff2b7a4423aa26b4b25cf61a6e0465466527bb542b513d6488969997e8c",
                   "9c13b180dd15e50d03e7d448cedc4e8b240bb5d24892b15cf5165819f8cdb62b"),
        "wine": ("9b25aff2b7a4423aa26b4b25cf61a6e0465466527bb542b513d6488969997e8c",
                 "9c13b180dd15e50d03e7d448cedc4e8b240bb5d24892b15cf5165819f8cdb62b"),
    }),
    ("along -x", None, ["--base", "0,0", "--direction", "-300,0"], {
        "native": ("4994c2e23f9c319c5dac78425565f5fba0aa1ad6dacf552fcaa6861698ef65b8",
                   "66575319194b13417360653e092984ccf427de142efa4003aba3bbe4c3d6ac33"),
        "wine": ("4994c2e23f9c319c5dac78425565f5fba0aa1ad6dacf552fcaa6861698ef65b8",
                 "66575319194b13417360653e092984ccf427de142efa4003aba3bbe4c3d6ac33"),
    }),
    ("along -y", None, ["--base", "7,7", "--direction", "7,-293"], {
        "native": ("d22397a75b216354bb4d967611b6cf7b302e3cade540b86bac9a6437b1b0f870",
                   "3dd08660b68b5fe9c4c6288bdf038101b6c9353d1b773802f7c679f100c0aac6"),
        "wine": ("d22397a75b216354bb4d967611b6cf7b302e3cade540b86bac9a6437b1b0f870",
                 "3dd08660b68b5fe9c4c6288bdf038101b6c9353d1b773802f7c679f100c0aac6"),
    }),
    ("along +y", None, ["--base", "0,0", "--direction", "0,300"], {
        "native": ("2a94cd660e7135e5689cb45c6c7b02dcda7dc1c7f16112ade8b3bd980e826b0e",
                   "15272f4d7b78f7e19a65ab7a363cbc637f9652a4db016aec5e6775cc9f1e0948"),
        "wine": ("2a94cd660e7135e5689cb45c6c7b02dcda7dc1c7f16112ade8b3bd980e826b0e",
                 "15272f4d7b78f7e19a65ab7a363cbc637f9652a4db016aec5e6775cc9f1e0948"),
    }),
    ("third quadrant", None, ["--base", "-10,-20", "--direction", "-250.5,-190.25"], {
        "native": ("fa27dd30dfa66eb1b1e9d6ae48a1924ec846ec97d73e2053cc6034f78e88f5eb",
                   "5bdaaedde3071d6ee3e326d6ac615de7f25891e70d5d846a20962b2bbde51704"),
        "wine": ("fa27dd30dfa66eb1b1e9d6ae48a1924ec846ec97d73e2053cc6034f78e88f5eb",
                 "5bdaaedde3071d6ee3e326d6ac615de7f25891e70d5d846a20962b2bbde51704"),
    }),
    # The fraction cache's case: alternating x of v and 2v with fractional steps.
    ("fractional width", None,
     ["--height", "100", "--radius", "10", "--width", "20.25", "--base", "0,0", "--direction", "1000,0"], {
        "native": ("94c03f6aa678c740d2c37ae16fbaee31136e54b14da97cd644c3f887925d44de",
                   "cc728ba24bb5528355875ac3c548dc53286b24a8a40d4df96f49181a2bb0eecb"),
        "wine": ("94c03f6aa678c740d2c37ae16fbaee31136e54b14da97cd644c3f887925d44de",
                 "cc728ba24bb5528355875ac3c548dc53286b24a8a40d4df96f49181a2bb0eecb"),
    }),
    ("fractional fields, slanted", None,
     ["--height", "54.75", "--radius", "7.125", "--width", "19.5", "--base", "0.5,-0.25",
      "--direction", "400.125,300.0625"], {
        "native": ("7392de5209c0ff019c319faf4f6f0c4901acfeb03109da40762dc355c70497fb",
                   "c7f58df90c5c5bc7161c9e3a585dbe36efb0430b7d7a25cb9282f3c08f507eee"),
        "wine": ("7392de5209c0ff019c319faf4f6f0c4901acfeb03109da40762dc355c70497fb",
                 "c7f58df90c5c5bc7161c9e3a585dbe36efb0430b7d7a25cb9282f3c08f507eee"),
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
                    self.assertEqual(run_wave(points, args, dxf), digests[PLATFORM][dxf],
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
