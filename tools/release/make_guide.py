#!/usr/bin/env python3
"""The user guide as one self-contained HTML file: docs/使い方.md, with every
picture it names read from beside it at this moment and embedded as a data:
URI, so the guide always shows the pictures docs/ holds.

Usage: make_guide.py SOURCE.md OUT.html [--version VERSION]

The source is a small, strict subset of Markdown, enough for a guide:
headings (#, ##, ### with an optional {#id}), paragraphs, "- " and "1. "
lists (continuation lines indented), tables, ``` code blocks, a picture on a
line of its own (![caption](file.png)), and inline `code`, **bold** and
[text](#id) links. Other lines are paragraph text; a malformed table, list or
code block, a picture without its caption or a missing picture, and a link to
a heading that does not exist are errors. The output depends on nothing but
the source and the pictures: the same bytes from every run.
"""
import argparse
import base64
import html
import pathlib
import re
import sys

STYLE = """
:root { color-scheme: light; }
body { font-family: "Meiryo", "Yu Gothic UI", "IPAPGothic", sans-serif;
  max-width: 52em; margin: 0 auto; padding: 1.5em 2em 4em; line-height: 1.75; color: #1a1a1a;
  background: #fff; font-size: 16px; }
h1 { font-size: 1.9em; margin: 0.2em 0 0; border-bottom: 3px solid #2b5797; padding-bottom: 0.2em; }
.version { color: #555; margin: 0.3em 0 1.2em; }
h2 { font-size: 1.35em; margin: 2.2em 0 0.6em; padding: 0.15em 0.5em; border-left: 6px solid #2b5797;
  background: #eef2f8; }
h3 { font-size: 1.1em; margin: 1.6em 0 0.4em; }
nav { background: #f6f6f6; border: 1px solid #ddd; padding: 0.6em 1.2em; margin: 1.2em 0; }
nav ol { margin: 0.2em 0; padding-left: 2em; columns: 2 15em; column-gap: 3em; }
nav li { break-inside: avoid; }
.scroll { overflow-x: auto; margin: 0.8em 0 1.2em; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #bbb; padding: 0.35em 0.6em; vertical-align: top; text-align: left; }
td, li, p { overflow-wrap: anywhere; }
th { background: #eef2f8; white-space: nowrap; }
table.keys td:first-child { white-space: nowrap; }
code, pre { font-family: "BIZ UDGothic", "MS Gothic", "IPAGothic", monospace; }
code { background: #f3f3f3; padding: 0 0.25em; border-radius: 3px; }
code .word { white-space: nowrap; }
/* A line of code is never wrapped: a long one scrolls inside its box. */
pre { background: #f3f3f3; border: 1px solid #ddd; padding: 0.7em 1em; overflow-x: auto;
  line-height: 1.5; white-space: pre; overflow-wrap: normal; }
pre code { background: none; padding: 0; }
figure { margin: 1.2em 0; }
figure img { max-width: 100%; max-height: 26em; height: auto; border: 1px solid #ddd; }
figcaption { color: #444; font-size: 0.92em; margin-top: 0.3em; }
a { color: #2b5797; }
.name { white-space: nowrap; }
/* A phone: narrower margins, and a table of three or more columns
   with sentences in them as one block per row, each cell under its column's
   name. */
@media (max-width: 40em) {
  body { padding: 1em 1em 3em; }
  h1 { font-size: 1.6em; }
  table.stack thead { display: none; }
  table.stack, table.stack tbody, table.stack tr, table.stack td { display: block; }
  table.stack tr { border: 1px solid #bbb; margin-bottom: 0.8em; }
  table.stack td { border: none; }
  table.stack td:first-child { background: #eef2f8; font-weight: bold; }
  table.stack td + td::before { content: attr(data-label) "："; display: block; color: #2b5797;
    font-size: 0.9em; font-weight: bold; }
  table.stack td:empty { display: none; }
}
@media print { nav { display: none; } h2 { break-after: avoid; } figure, table { break-inside: avoid; } }
"""

IMAGE_TYPES = {".png": "image/png", ".svg": "image/svg+xml", ".jpg": "image/jpeg"}


class GuideError(Exception):
    pass


def inline(text):
    """Escapes the text and turns `code`, **bold** and [text](target) into HTML."""
    out = []
    for i, part in enumerate(re.split(r"(`[^`]*`)", text)):
        if i % 2:
            # Each word of it in Latin letters, digits and signs on one line:
            # an option name is not cut at its hyphens, a number not in its
            # digits. Japanese text in it breaks between characters as any.
            words = re.sub(r"[!-~]+", lambda m: f'<span class="word">{m[0]}</span>',
                           html.escape(part[1:-1], quote=False))
            out.append(f"<code>{words}</code>")
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", part)
        # A button's name, ［実行］, is not broken across lines.
        part = re.sub(r"［[^］]*］", lambda m: f'<span class="name">{m[0]}</span>', part)
        part = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)",
                      lambda m: f'<a href="{html.escape(m[2])}">{m[1]}</a>', part)
        out.append(part)
    return "".join(out)


def join_lines(lines):
    """One paragraph from its source lines: a line end between two Japanese
    characters is no space, between two ASCII ones it is."""
    text = ""
    for line in (line.strip() for line in lines):
        if text and text[-1].isascii() and line[0].isascii():
            text += " "
        text += line
    return text


def embed(path):
    kind = IMAGE_TYPES.get(path.suffix.lower())
    if kind is None:
        raise GuideError(f"{path}: not a picture type the guide embeds")
    try:
        data = path.read_bytes()
    except OSError as error:
        raise GuideError(f"{path}: {error.strerror}") from None
    return f"data:{kind};base64,{base64.b64encode(data).decode('ascii')}"


def table_cells(line):
    if not (line.startswith("|") and line.endswith("|")):
        raise GuideError(f"table row must start and end with |: {line!r}")
    return [cell.strip() for cell in line[1:-1].split("|")]


def convert(source, folder, version):
    """(title, body HTML, [(id, heading)] of the ## sections)."""
    lines = source.splitlines()
    body, sections, title = [], [], None
    ids = set()
    i = 0

    def take_block(start, is_part):
        j = start
        while j < len(lines) and lines[j].strip() and is_part(lines[j]):
            j += 1
        return lines[start:j], j

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        where = f"line {i + 1}"
        if not stripped:
            i += 1
            continue
        heading = re.fullmatch(r"(#{1,3}) (.+?)(?: \{#([A-Za-z][\w-]*)\})?", stripped)
        if heading:
            level, text, anchor = len(heading[1]), heading[2], heading[3]
            if level == 1:
                if title is not None:
                    raise GuideError(f"{where}: a second title")
                title = text
                body.append(f"<h1>{inline(text)}</h1>")
                if version:
                    body.append(f'<p class="version">バージョン {html.escape(version)}</p>')
            else:
                if level == 2 and not sections:
                    body.append("<!--toc-->")  # after the introduction
                if anchor is None:
                    anchor = f"s{len(ids) + 1}"
                if anchor in ids:
                    raise GuideError(f"{where}: id {anchor} twice")
                ids.add(anchor)
                if level == 2:
                    sections.append((anchor, text))
                body.append(f'<h{level} id="{anchor}">{inline(text)}</h{level}>')
            i += 1
        elif stripped.startswith("```"):
            end = next((j for j in range(i + 1, len(lines)) if lines[j].strip() == "```"), None)
            if end is None:
                raise GuideError(f"{where}: code block without its end")
            code = "\n".join(lines[i + 1:end])
            body.append(f"<pre><code>{html.escape(code, quote=False)}</code></pre>")
            i = end + 1
        elif picture := re.fullmatch(r"!\[([^\]]*)\]\(([^)\s]+)\)", stripped):
            caption, name = picture[1], picture[2]
            if not caption:
                raise GuideError(f"{where}: a picture needs its caption")
            body.append(f'<figure><img src="{embed(folder / name)}" alt="{html.escape(caption)}">'
                        f"<figcaption>{inline(caption)}</figcaption></figure>")
            i += 1
        elif stripped.startswith("|"):
            rows, i = take_block(i, lambda l: l.strip().startswith("|"))
            rows = [table_cells(r.strip()) for r in rows]
            if len(rows) < 2 or not all(re.fullmatch(r":?-+:?", c) for c in rows[1]):
                raise GuideError(f"{where}: a table needs a header row and a --- row")
            width = len(rows[0])
            if any(len(r) != width for r in rows):
                raise GuideError(f"{where}: table rows of different lengths")
            # A first column of short names (items, options, files, codes) stays on one line.
            keys = all(len(r[0].replace("`", "")) <= 16 for r in rows[2:])
            # Three columns and more with sentences in them are stacked on a
            # narrow screen, each cell named by its column (data-label); any
            # table scrolls inside itself rather than widen the page.
            stack = width >= 3 and any(len(c) > 40 for r in rows[2:] for c in r)
            classes = " ".join(c for c, on in (("keys", keys), ("stack", stack)) if on)
            header = "".join(f"<th>{inline(c)}</th>" for c in rows[0])
            labels = [html.escape(re.sub(r"<[^>]*>", "", inline(c))) for c in rows[0]]
            out = ['<div class="scroll">', f'<table class="{classes}">' if classes else "<table>",
                   f"<thead><tr>{header}</tr></thead>", "<tbody>"]
            out += ["<tr>" + "".join(f'<td data-label="{label}">{inline(c)}</td>' for label, c in zip(labels, r))
                    + "</tr>" for r in rows[2:]]
            out += ["</tbody>", "</table>", "</div>"]
            body.append("\n".join(out))
        elif re.match(r"(- |\d+\. )", stripped):
            ordered = stripped[0].isdigit()
            marker = r"\d+\. " if ordered else r"- "
            items = []  # (the item's own lines, [nested items' lines])
            while i < len(lines) and lines[i].strip():
                text = lines[i]
                if re.match(marker, text):
                    items.append(([re.sub("^" + marker, "", text)], []))
                elif not text.startswith(" "):
                    raise GuideError(f"line {i + 1}: a list line must be indented or start a new item")
                elif text.lstrip().startswith("- "):
                    items[-1][1].append([text.strip()[2:]])
                elif items[-1][1]:
                    items[-1][1][-1].append(text)
                else:
                    items[-1][0].append(text)
                i += 1
            tag = "ol" if ordered else "ul"
            out = [f"<{tag}>"]
            for own, nested in items:
                text = inline(join_lines(own))
                if nested:
                    text += "<ul>" + "".join(f"<li>{inline(join_lines(n))}</li>" for n in nested) + "</ul>"
                out.append(f"<li>{text}</li>")
            out.append(f"</{tag}>")
            body.append("\n".join(out))
        else:
            para, i = take_block(i, lambda l: not re.match(r"\s*(#|```|\||!\[|- |\d+\. )", l))
            if not para:
                raise GuideError(f"{where}: cannot read {stripped!r}")
            body.append(f"<p>{inline(join_lines(para))}</p>")
    if title is None:
        raise GuideError("no title (# line)")
    for link in re.findall(r'<a href="#([^"]*)"', "\n".join(body)):
        if link not in ids:
            raise GuideError(f"link to #{link}, which no heading has")
    return title, body, sections


def page(title, body, sections, version):
    toc = ('<nav><strong>目次</strong><ol>' +
           "".join(f'<li><a href="#{anchor}">{inline(text)}</a></li>' for anchor, text in sections) +
           "</ol></nav>")
    full_title = f"{title} {version}" if version else title
    text = "\n".join(toc if part == "<!--toc-->" else part for part in body)
    return ("<!DOCTYPE html>\n"
            '<html lang="ja">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f"<title>{html.escape(full_title)}</title>\n<style>{STYLE}</style>\n</head>\n"
            f"<body>\n{text}\n</body>\n</html>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=pathlib.Path)
    parser.add_argument("output", type=pathlib.Path)
    parser.add_argument("--version", default="")
    args = parser.parse_args()
    try:
        title, body, sections = convert(args.source.read_text(encoding="utf-8"),
                                        args.source.parent, args.version)
    except (GuideError, OSError) as error:
        sys.exit(f"{args.source}: {error}")
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(page(title, body, sections, args.version).encode("utf-8"))


if __name__ == "__main__":
    main()
