"""The user guide as the package holds it: made from docs/ by
tools/release/make_guide.py, one file that needs nothing beside it, showing the
pictures docs/ holds now, and telling the user about every message, every exit
status and every option the program has (read from the sources, so a new one
cannot go unexplained).

Usage: guide_test.py SOURCE_DIR WORK_DIR"""
import base64
import html.parser
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

ROOT = pathlib.Path(sys.argv[1])
WORK = pathlib.Path(sys.argv[2]) / "guide"
SOURCE = ROOT / "docs" / "使い方.md"
MAKE_GUIDE = ROOT / "tools" / "release" / "make_guide.py"


class Page(html.parser.HTMLParser):
    """Tags with their attributes, ids, and per ## section and ### subsection
    its text and the cells of its table rows (a subsection's are its
    section's too)."""

    def __init__(self):
        super().__init__()
        self.tags, self.ids, self.sections, self.rows = [], set(), {}, {}
        self._open = []  # the section, then the subsection
        self._cells = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append((tag, attrs))
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag in ("h2", "h3"):
            self._open = self._open[:1] if tag == "h3" else []
            self._open.append(attrs.get("id"))
            self.sections[self._open[-1]] = ""
            self.rows[self._open[-1]] = []
        elif tag == "tr":
            for section in self._open:
                self.rows[section].append([])
        elif tag == "td":
            self._cells = [self.rows[section][-1] for section in self._open]
            for row in self._cells:
                row.append("")

    def handle_endtag(self, tag):
        if tag == "td":
            self._cells = []

    def handle_data(self, data):
        for section in self._open:
            self.sections[section] += data
        for row in self._cells:
            row[-1] += data


def make_guide(source, output):
    subprocess.run([sys.executable, MAKE_GUIDE, source, output, "--version", "9.8.7"], check=True,
                   timeout=60)
    page = Page()
    page.feed(output.read_text(encoding="utf-8"))
    return page


class Guide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.output = WORK / "使い方.html"
        cls.page = make_guide(SOURCE, cls.output)

    def test_needs_nothing_beside_it(self):
        for tag, attrs in self.page.tags:
            with self.subTest(tag=tag, attrs={k: v[:40] for k, v in attrs.items() if v}):
                self.assertNotIn(tag, {"script", "link", "iframe", "object", "embed", "base"})
                if "src" in attrs:
                    self.assertTrue(attrs["src"].startswith("data:image/"))
                if "href" in attrs:
                    self.assertTrue(attrs["href"].startswith("#"))
                    self.assertIn(attrs["href"][1:], self.page.ids)
        self.assertNotRegex(self.output.read_text(encoding="utf-8"), r"url\(|@import")

    def test_shows_the_pictures_docs_holds_now(self):
        # A copy of docs/ with one picture replaced: the guide must show the new one.
        docs = WORK / "docs"
        shutil.copytree(ROOT / "docs", docs)
        named = re.findall(r"^!\[[^\]]+\]\(([^)]+)\)$", SOURCE.read_text(encoding="utf-8"), re.M)
        self.assertIn("dialog-96.png", named)
        (docs / "dialog-96.png").write_bytes((ROOT / "docs" / "dialog-192.png").read_bytes())
        page = make_guide(docs / SOURCE.name, WORK / "refreshed.html")
        shown = [base64.b64decode(attrs["src"].split(",", 1)[1])
                 for tag, attrs in page.tags if tag == "img"]
        self.assertEqual(shown, [(docs / name).read_bytes() for name in named])

    def test_explains_every_message(self):
        header = (ROOT / "run" / "messages.h").read_text(encoding="utf-8")
        # Every text in UTF-8: the message table's rows and the record's text
        # (the code page 932 copy is escaped bytes).
        messages = re.findall(r'(?:=|Message::\w+,)\s*"([^"\\]+)"', header)
        self.assertGreaterEqual(len(messages), 10)
        for message in messages:
            with self.subTest(message=message):
                self.assertIn(message, self.page.sections["messages"])

    def test_lists_every_exit_status(self):
        header = (ROOT / "run" / "exit_status.h").read_text(encoding="utf-8")
        statuses = {int(v) for v in re.findall(r"\bkExit\w+ = (\d+)", header)}
        listed = [int(row[0]) for row in self.page.rows["exit"] if row]
        self.assertEqual(sorted(listed), sorted(statuses))

    def test_documents_every_option_of_quevra_run(self):
        code = (ROOT / "cli" / "quevra_run.cpp").read_text(encoding="utf-8")
        options = set(re.findall(r'"(--[a-z-]+)"', code))
        self.assertIn("--version", options)
        for option in options:
            with self.subTest(option=option):
                self.assertIn(option, self.page.sections["batch"])

    def test_the_synopsis_of_quevra_run_shows_every_option(self):
        code = (ROOT / "cli" / "quevra_run.cpp").read_text(encoding="utf-8")
        options = set(re.findall(r'"(--[a-z-]+)"', code))
        synopsis = re.search(r'id="run".*?<pre><code>(.*?)</code></pre>', self.output.read_text(encoding="utf-8"),
                             re.S)[1]
        self.assertEqual(set(re.findall(r"--[a-z-]+", synopsis)), options)

    def test_writes_button_names_and_sizes_as_running_text_does(self):
        # The buttons' wide gap (実　　行) is the dialog's lettering, not a
        # word; sizes in the units Windows shows (MB).
        text = self.output.read_text(encoding="utf-8")
        for pattern in (r"実　+行", r"中　+止", r"\b[KMG]iB\b"):
            with self.subTest(pattern=pattern):
                self.assertEqual(re.findall(pattern, text), [])
        self.assertTrue("［実行］" in text, "the guide names no ［実行］")

    def test_the_users_part_comes_first_and_stands_alone(self):
        # What only batch users and those checking the download need is in the
        # one part for them, after everything a draftsperson reads.
        order = [anchor for tag, attrs in self.page.tags if tag == "h2" for anchor in [attrs.get("id")]]
        self.assertEqual(order[:5], ["what", "install", "use", "dialog", "messages"])
        self.assertIn("batch", order)
        for sub in ("run", "exit", "exchange", "checksums"):
            self.assertIn(sub, self.page.ids)
            self.assertNotIn(sub, order, f"{sub} is a part of the batch section, not a section of its own")
        users = "".join(self.page.sections[anchor] for anchor in order[:order.index("batch")])
        for word in ("標準エラー出力", "SHA-256", "終了コード", "certutil", "--height", "CR LF"):
            with self.subTest(word=word):
                self.assertNotIn(word, users)
                self.assertIn(word, self.page.sections["batch"])

    def test_the_same_bytes_every_time(self):
        again = WORK / "again.html"
        make_guide(SOURCE, again)
        self.assertEqual(again.read_bytes(), self.output.read_bytes())
        self.assertIn("バージョン 9.8.7", self.output.read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
