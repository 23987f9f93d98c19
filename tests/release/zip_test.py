"""The release zip as tools/release/make_zip.py writes it: the same bytes for
the same files whenever and wherever it is made, entries in the given order
and dated by SOURCE_DATE_EPOCH, and SHA256SUMS.txt that check out.

Usage: zip_test.py SOURCE_DIR WORK_DIR"""
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

ROOT = pathlib.Path(sys.argv[1])
WORK = pathlib.Path(sys.argv[2]) / "zip"
MAKE_ZIP = ROOT / "tools" / "release" / "make_zip.py"
EPOCH = 1797730605  # 2026-12-20 01:36:45 UTC: an odd second, which a zip cannot hold
FILES = {"quevra.exe": b"MZ\x90\x00" * 300, "使い方.html": "<p>波線</p>\n".encode(), "LICENSE.txt": b"MIT\n"}


def make_zip(folder, output, epoch=EPOCH, file_time=None):
    folder.mkdir(parents=True, exist_ok=True)
    arguments = []
    for name, data in FILES.items():
        (folder / name).write_bytes(data)
        if file_time is not None:
            os.utime(folder / name, (file_time, file_time))
        arguments.append(f"{name}={folder / name}")
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)) if epoch is not None else \
        {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    return subprocess.run([sys.executable, MAKE_ZIP, output, *arguments], env=env,
                          capture_output=True, timeout=60)


class ReleaseZip(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_same_bytes_from_another_folder_at_another_time(self):
        self.assertEqual(make_zip(WORK / "one", WORK / "one.zip").returncode, 0)
        time.sleep(2.1)  # past the zip's 2-second step
        self.assertEqual(make_zip(WORK / "another" / "folder", WORK / "two.zip",
                                  file_time=1_000_000_000).returncode, 0)
        self.assertEqual((WORK / "one.zip").read_bytes(), (WORK / "two.zip").read_bytes())

    def test_entries_in_order_dated_by_the_commit_with_their_sums(self):
        make_zip(WORK / "files", WORK / "package.zip")
        with zipfile.ZipFile(WORK / "package.zip") as archive:
            infos = archive.infolist()
            self.assertEqual([i.filename for i in infos], [*FILES, "SHA256SUMS.txt"])
            date = time.gmtime(EPOCH - 1)[:6]  # rounded down to an even second
            for info in infos:
                with self.subTest(entry=info.filename):
                    self.assertEqual(info.date_time, date)
                    self.assertEqual(info.external_attr, 0o100644 << 16)
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
                    # A Japanese name is marked UTF-8, so unzip tools do not guess its code page.
                    self.assertEqual(bool(info.flag_bits & 0x800), not info.filename.isascii())
            for name, data in FILES.items():
                self.assertEqual(archive.read(name), data)
            sums = archive.read("SHA256SUMS.txt").decode("utf-8")
        self.assertEqual(sums, "".join(f"{hashlib.sha256(d).hexdigest()}  {n}\n" for n, d in FILES.items()))

    def test_no_zip_without_a_date(self):
        done = make_zip(WORK / "files", WORK / "package.zip", epoch=None)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"SOURCE_DATE_EPOCH", done.stderr)
        self.assertFalse((WORK / "package.zip").exists())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
