"""The user guide as a browser lays it out: made from docs/ by
tools/release/make_guide.py and opened in headless Chromium at the width of a
desktop window (1280 px) and of a phone (360 px, emulated as a mobile device,
so the guide's viewport tag counts). At either the page is no wider than the
screen: wide tables scroll or wrap inside themselves, long words break; but
code does not: no word of inline code in Latin letters, digits and signs
(an option name such as --direction, a number) is split across two lines, and no line of a code block wraps (a long one
scrolls inside its box).
Skipped, saying so (exit status 77), where Chromium is not installed.

Chromium is driven through its DevTools protocol on a pipe (file descriptors 3
and 4, messages ended by NUL), which needs nothing beyond the standard library.

Usage: guide_layout_test.py SOURCE_DIR WORK_DIR [--shots DIR] [--version VERSION]
  --shots DIR  also save what each width shows: DIR/guide-1280.png (the start of
               the guide) and DIR/guide-360.png (the messages, on a phone)"""
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1])
WORK = pathlib.Path(sys.argv[2]) / "guide-layout"
SHOTS = pathlib.Path(sys.argv[sys.argv.index("--shots") + 1]) if "--shots" in sys.argv else None
VERSION = sys.argv[sys.argv.index("--version") + 1] if "--version" in sys.argv else "9.8.7"
MAKE_GUIDE = ROOT / "tools" / "release" / "make_guide.py"
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
TIMEOUT = 60

# Each row: name, viewport width and height, mobile emulation, what the screenshot shows (an element id,
# None: the top).
WIDTHS = [("desktop", 1280, 1000, False, None), ("phone", 360, 1500, True, "messages")]


class Browser:
    """One headless Chromium, one page, spoken to over the DevTools pipe."""

    def __init__(self):
        to_chrome_r, self._to_chrome = os.pipe()
        self._from_chrome, from_chrome_w = os.pipe()
        self.profile = tempfile.mkdtemp(prefix="quevra-chromium-")
        # The child's fds 3 and 4 become the pipe's ends (dup2 after the fork;
        # the numbers are kept open through the exec).
        def wire():
            reading, writing = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--remote-debugging-pipe", f"--user-data-dir={self.profile}", "--no-first-run",
             "--font-render-hinting=none", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=wire, pass_fds=(3, 4))
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self._reader = os.fdopen(self._from_chrome, "rb")
        self._buffer = b""
        self._id = 0
        self.events = []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable", session=True)

    def send(self, method, session, params):
        self._id += 1
        message = {"id": self._id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self._to_chrome, json.dumps(message).encode() + b"\0")
        return self._id

    def receive(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_chrome, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed the pipe")
            self._buffer += chunk
        text, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, session=False, **params):
        wanted = self.send(method, session, params)
        while True:
            message = self.receive()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]
            self.events.append(message)

    def wait_event(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[i]
                return event
        while True:
            message = self.receive()
            if message.get("method") == method:
                return message
            self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"the page's script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=height,
                  deviceScaleFactor=1, mobile=mobile)
        self.events.clear()
        self.call("Page.navigate", session=True, url=url)
        self.wait_event("Page.loadEventFired")
        self.evaluate("document.fonts.ready.then(() => true)")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", session=True, format="png")["data"]
        path.write_bytes(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", False, {})
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        self._reader.close()
        os.close(self._to_chrome)
        shutil.rmtree(self.profile, ignore_errors=True)


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test


class GuideLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.guide = WORK / "使い方.html"
        subprocess.run([sys.executable, MAKE_GUIDE, ROOT / "docs" / "使い方.md", cls.guide, "--version", VERSION],
                       check=True, timeout=TIMEOUT)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def test_no_wider_than_the_screen(self):
        for name, width, height, mobile, shown in WIDTHS:
            with self.subTest(name, width=width):
                self.browser.open(self.guide.as_uri(), width, height, mobile)
                scroll = self.browser.evaluate("document.documentElement.scrollWidth")
                # What sticks out, to say where when it fails.
                wide = self.browser.evaluate(
                    "[...document.body.querySelectorAll('*')].filter(e => e.getBoundingClientRect().right >"
                    f" {width} + 0.5 && !e.closest('.scroll, pre')).slice(0, 5).map(e => e.tagName + ' ' +"
                    " e.textContent.slice(0, 40))")
                self.assertLessEqual(scroll, width, f"the page scrolls sideways; too wide: {wide}")
                self.assertEqual(wide, [], "elements beyond the screen's right edge")
                # A phone widens its viewport to a page that does not fit.
                self.assertEqual(self.browser.evaluate("window.innerWidth"), width, "the viewport's width")
                if SHOTS:
                    if shown:
                        self.browser.evaluate(f"document.getElementById('{shown}').scrollIntoView()")
                    SHOTS.mkdir(parents=True, exist_ok=True)
                    self.browser.screenshot(SHOTS / f"guide-{width}.png")

    def test_code_is_not_broken_inside_a_word_or_a_line(self):
        # The lines a piece of text is laid out on: the distinct tops of its
        # boxes. A word of inline code (a run of printable ASCII; Japanese
        # breaks between any two characters) must take one, and so must each
        # line of a code block.
        for name, width, height, mobile, _ in WIDTHS:
            with self.subTest(name, width=width):
                self.browser.open(self.guide.as_uri(), width, height, mobile)
                broken = self.browser.evaluate(r"""(() => {
                    const lines = (node, start, end) => {
                      const range = document.createRange();
                      range.setStart(node, start);
                      range.setEnd(node, end);
                      const tops = [...range.getClientRects()].filter(r => r.width > 0)
                                                              .map(r => Math.round(r.top));
                      return new Set(tops).size;
                    };
                    const texts = root => {
                      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
                      const out = [];
                      while (walker.nextNode()) out.push(walker.currentNode);
                      return out;
                    };
                    const out = [];
                    for (const code of document.querySelectorAll('code')) {
                      if (code.closest('pre')) continue;
                      for (const node of texts(code))
                        for (const m of node.data.matchAll(/[!-~]+/g))
                          if (lines(node, m.index, m.index + m[0].length) > 1)
                            out.push('code word ' + m[0]);
                    }
                    for (const pre of document.querySelectorAll('pre'))
                      for (const node of texts(pre)) {
                        let at = 0;
                        for (const line of node.data.split('\n')) {
                          if (line.trim() && lines(node, at, at + line.length) > 1)
                            out.push('pre line ' + line);
                          at += line.length + 1;
                        }
                      }
                    return out;
                })()""")
                self.assertEqual(broken, [])

    def test_table_of_contents_entries_stay_apart(self):
        # No entry's text runs into another entry's number, which stands left
        # of its entry in the list's padding.
        for name, width, height, mobile, _ in WIDTHS:
            with self.subTest(name, width=width):
                self.browser.open(self.guide.as_uri(), width, height, mobile)
                overlaps = self.browser.evaluate("""(() => {
                    const items = [...document.querySelectorAll('nav li')];
                    const pad = parseFloat(getComputedStyle(items[0].parentElement).paddingLeft);
                    const numbers = items.map(li => {
                      const r = li.getBoundingClientRect();
                      const line = parseFloat(getComputedStyle(li).lineHeight);
                      return {li, l: r.left - pad, r: r.left, t: r.top, b: r.top + line};
                    });
                    const out = [];
                    for (const li of items) {
                      const range = document.createRange();
                      range.selectNodeContents(li);
                      for (const t of range.getClientRects())
                        for (const n of numbers)
                          if (n.li !== li && t.left < n.r && n.l < t.right && t.top < n.b && n.t < t.bottom)
                            out.push(li.textContent + ' runs into the number of ' + n.li.textContent);
                    }
                    return [...new Set(out)];
                })()""")
                self.assertEqual(overlaps, [])


if __name__ == "__main__":
    if not CHROMIUM:
        print("skipped: chromium is not installed (tools/env.sh installs it); the guide's layout is not checked")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1])
