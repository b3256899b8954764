#!/usr/bin/python3
"""Builds the third-party licence page from the component list.

  licence_page.py COMPONENTS NPM_MODULES OUTPUT.html DEPFILE

COMPONENTS is assets/licenses/components.txt. Debian components are read from their machine-readable
copyright files (/usr/share/doc/<package>/copyright); licence texts that Debian keeps in
/usr/share/common-licenses are copied in full. The page is a pure function of its inputs: the same
files give the same bytes.
"""
import hashlib
import html
import json
import os
import re
import sys

COMMON_LICENSES = "/usr/share/common-licenses"
PLACEHOLDER = "@@SOURCE_ARCHIVE_URL@@"
TITLE = "Tovren · Third-party licenses"
ADDITIONAL = "Additional notices"
FONTS = "Font notices"
RUNTIME = "Runtime notices"

# Licence names as copyright files spell them -> the name the page shows.
DISPLAY_NAMES = {
    "apache-2.0": "Apache-2.0",
    "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause",
    "expat": "MIT",
    "mit": "MIT",
    "isc": "ISC",
    "sil-1.1": "OFL-1.1",
    "ofl-1.1": "OFL-1.1",
    "zlib": "Zlib",
    "cc0-1.0": "CC0-1.0",
    "boost-1.0": "BSL-1.0",
    "public-domain": "Public domain",
}

# Licence names -> the file of /usr/share/common-licenses with the full text. LGPL-3 is a set of
# additional permissions on GPL-3, so both texts go with it.
FULL_TEXTS = {
    "apache-2.0": ["Apache-2.0"],
    "gpl-1": ["GPL-1"], "gpl-1+": ["GPL-1"],
    "gpl-2": ["GPL-2"], "gpl-2+": ["GPL-2"],
    "gpl-3": ["GPL-3"], "gpl-3+": ["GPL-3"],
    "lgpl-2": ["LGPL-2"], "lgpl-2+": ["LGPL-2"],
    "lgpl-2.1": ["LGPL-2.1"], "lgpl-2.1+": ["LGPL-2.1"],
    "lgpl-3": ["LGPL-3", "GPL-3"], "lgpl-3+": ["LGPL-3", "GPL-3"],
    "mpl-1.1": ["MPL-1.1"], "mpl-2.0": ["MPL-2.0"],
    "cc0-1.0": ["CC0-1.0"],
    "gfdl-1.2": ["GFDL-1.2"], "gfdl-1.3": ["GFDL-1.3"], "gfdl-niv-1.3": ["GFDL-1.3"],
    "artistic": ["Artistic"],
}

STYLE = """\
:root { color-scheme: light dark; }
body { font-family: system-ui, -apple-system, "Segoe UI", Roboto, Ubuntu, Cantarell, sans-serif;
  font-size: 16px; line-height: 1.65; max-width: 840px; margin: 48px auto; padding: 0 24px;
  overflow-wrap: anywhere; }
h1 { font-size: 28px; }
h2 { font-size: 22px; }
h3 { font-size: 16px; }
section { border-top: 2px solid GrayText; margin-top: 40px; }
.notice + .notice { border-top: 1px solid GrayText; margin-top: 24px; }
.components { font-weight: bold; }
.credit { border-left: 2px solid GrayText; margin: 12px 0; padding-left: 12px; }
.credit-text { white-space: pre-line; }
.terms { max-width: 76ch; }
nav ul { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 4px 16px; }
@media (max-width: 600px) { body { margin: 24px auto; padding: 0 12px; } }
@media print { nav { display: none; } }
"""


def fail(message):
    sys.exit(f"licence_page.py: {message}")


def read_text(path, inputs):
    inputs.append(path)
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        fail(f"cannot read {path}: {e.strerror}")


def key(name):
    return name.strip().lower()


def display(expression):
    atoms = re.split(r"(\s+or\s+|\s+and\s+|,\s*)", expression.strip())
    return "".join(DISPLAY_NAMES.get(key(a), a) if i % 2 == 0 else a for i, a in enumerate(atoms))


def atoms_of(expression):
    return [a for a in re.split(r"\s+or\s+|\s+and\s+|,\s*(?:and\s+|or\s+)?", expression.strip()) if a]


def without_exception(atom):
    return re.sub(r"\s+with\s+.*$", "", atom.strip(), flags=re.I)


# --- copyright files ---------------------------------------------------------------------------


def parse_paragraphs(text):
    """Splits a machine-readable copyright file into paragraphs of {field: value lines}."""
    paragraphs, current, field = [], {}, None
    for line in text.split("\n"):
        if not line.strip():
            if current:
                paragraphs.append(current)
            current, field = {}, None
        elif line[0] in " \t":
            if field is not None:
                current[field].append(line)
        elif ":" in line:
            field, value = line.split(":", 1)
            field = field.strip().lower()
            current[field] = [value.strip()]
        # other lines (stray text) carry nothing the page needs
    if current:
        paragraphs.append(current)
    return paragraphs


def continuation_text(lines):
    """The body of a multi-line field: one leading blank stripped, "." lines become empty."""
    out = []
    for line in lines:
        line = line[1:] if line[:1] in " \t" else line
        out.append("" if line.strip() == "." else line.rstrip())
    while out and not out[0].strip():
        out.pop(0)
    while out and not out[-1].strip():
        out.pop()
    return "\n".join(out)


def copyright_text(lines):
    first = lines[0].strip()
    rest = [line.strip() for line in lines[1:] if line.strip() and line.strip() != "."]
    return "\n".join(([first] if first else []) + rest)


class CopyrightFile:
    def __init__(self, text):
        self.files = []  # (patterns, copyright, expression, inline text)
        self.licenses = {}  # lower-case name -> text
        for p in parse_paragraphs(text):
            if "license" not in p:
                continue
            expression = p["license"][0]
            body = continuation_text(p["license"][1:])
            if "files" in p:
                patterns = " ".join([p["files"][0]] + [l.strip() for l in p["files"][1:]]).split()
                self.files.append((patterns, copyright_text(p.get("copyright", [""])), expression, body))
            elif body:
                self.licenses[key(expression)] = body


# --- licence terms -----------------------------------------------------------------------------


class Terms:
    def __init__(self, inputs):
        self.inputs = inputs
        self.cache = {}

    def full_text(self, name):
        if name not in self.cache:
            self.cache[name] = read_text(os.path.join(COMMON_LICENSES, name), self.inputs).strip("\n")
        return self.cache[name]

    def resolve(self, expression, inline, standalone):
        """The licence terms of one expression: the package's own texts, then the full texts Debian
        keeps centrally. A package text that only points at the central copy is left out when that
        copy is included."""
        atoms = atoms_of(expression)
        texts = []
        if inline:
            texts.append(inline)
        elif key(expression) in standalone:
            texts.append(standalone[key(expression)])
        else:
            texts.extend(standalone[key(a)] for a in atoms if key(a) in standalone)
        full = []
        for atom in atoms:
            for name in FULL_TEXTS.get(key(without_exception(atom)), []):
                if name not in full:
                    full.append(name)
        if full:
            texts = [t for t in texts if COMMON_LICENSES not in t]
        texts.extend(self.full_text(name) for name in full)
        if not texts:
            return ""
        return "\n\n".join(texts)


# --- the model of the page ---------------------------------------------------------------------


class Notice:
    """One licence text and the components it covers, each with its own copyright lines."""

    def __init__(self, license_name, terms):
        self.license_name = license_name
        self.terms = terms
        self.credits = {}  # component -> copyright lines, in order of appearance

    def add(self, component, copyright_lines):
        lines = self.credits.setdefault(component, [])
        for line in copyright_lines.split("\n"):
            if line and line not in lines:
                lines.append(line)


class Section:
    def __init__(self, heading, show_license_names):
        self.heading = heading
        self.show_license_names = show_license_names
        self.notices = {}

    def notice(self, license_name, terms):
        k = (license_name, terms)
        if k not in self.notices:
            self.notices[k] = Notice(license_name, terms)
        return self.notices[k]


def is_packaging(patterns):
    return all(p.startswith("debian/") for p in patterns)


def load_components(path, inputs):
    components = []
    for number, line in enumerate(read_text(path, inputs).split("\n"), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = [p.strip() for p in line.split("|")]
        if len(parts) != 3 or parts[0] not in ("library", "font", "runtime"):
            fail(f"{path}:{number}: expected '<library|font|runtime> | <name> | <source>'")
        components.append(tuple(parts))
    return components


def debian_copyright(packages, name, inputs):
    for package in packages.split(","):
        path = f"/usr/share/doc/{package}/copyright"
        if os.path.exists(path):
            return read_text(path, inputs)
    fail(f"no copyright file for {name} (packages {packages}); install them with scripts/setup")


def add_debian(component, packages, primary_of, additional, inputs, terms):
    """Adds a Debian package's notices: its main licence to `primary_of(expression)`, the licences
    of its other files to `additional`."""
    copyright = CopyrightFile(debian_copyright(packages, component, inputs))
    for patterns, holders, expression, inline in copyright.files:
        if is_packaging(patterns):
            continue
        text = terms.resolve(expression, inline, copyright.licenses)
        section = primary_of(expression) if "*" in patterns else additional
        section.notice(display(expression), text).add(component, holders)


def add_npm(component, package, modules, section_of, inputs):
    root = os.path.join(modules, package)
    meta = json.loads(read_text(os.path.join(root, "package.json"), inputs))
    text = read_text(os.path.join(root, "LICENSE"), inputs).strip("\n")
    holders = "\n".join(l.strip() for l in text.split("\n") if l.strip().lower().startswith("copyright"))
    expression = meta.get("license") or fail(f"{package}: package.json names no licence")
    section_of(expression).notice(display(expression), text).add(component, holders)


def gcc_runtime_notice(packages, component, section, inputs, terms):
    text = debian_copyright(packages, component, inputs)
    start = text.find("GCC RUNTIME LIBRARY EXCEPTION")
    end = text.find("2. No Weakening of GCC Copyleft.", start)
    if start < 0 or end < 0:
        fail(f"{component}: the GCC Runtime Library Exception was not found in its copyright file")
    end = text.find("\n\n", text.find("\n\n", end) + 2)
    exception = text[start:end].strip("\n")
    holders = "Copyright (C) Free Software Foundation, Inc."
    body = exception + "\n\n" + terms.full_text("GPL-3")
    section.notice("GPL-3.0-or-later WITH GCC-exception-3.1", body).add(component, holders)


def glibc_notice(packages, component, section, inputs, terms):
    text = debian_copyright(packages, component, inputs)
    match = re.search(r"\* Most of the GNU C library is under the following copyright:\n\n(.*?)\n\n(.*?)\n\n",
                      text, re.S)
    if not match:
        fail(f"{component}: its main copyright notice was not found in its copyright file")
    holders = match.group(1).strip()
    grant = "\n".join(line.strip() for line in match.group(2).split("\n"))
    body = grant + "\n\n" + terms.full_text("LGPL-2.1")
    section.notice("LGPL-2.1-or-later", body).add(component, holders)


# --- HTML --------------------------------------------------------------------------------------


def esc(text):
    return html.escape(text, quote=True)


def section_id(heading):
    return "license-" + hashlib.sha256(heading.encode("utf-8")).hexdigest()[:12]


def paragraphs(text):
    """Licence text as paragraphs: blank lines separate them, line breaks inside are folded."""
    out = []
    for block in re.split(r"\n\s*\n", text):
        lines = [line.strip() for line in block.split("\n") if line.strip()]
        if lines:
            out.append("<p>" + esc(" ".join(lines)) + "</p>")
    return "\n".join(out)


def render_notice(notice, show_license_name):
    out = ['<div class="notice">']
    credits = {}
    for component, lines in notice.credits.items():
        credits.setdefault("\n".join(lines), []).append(component)
    if any(credits):
        out.append("<h3>Attribution</h3>")
        for holders, components in credits.items():
            out.append('<div class="credit">')
            out.append(f'<p class="components">{esc(", ".join(components))}</p>')
            if holders:
                out.append(f'<p class="credit-text">{esc(holders)}</p>')
            out.append("</div>")
    else:
        out.append(f'<p class="components">{esc(", ".join(notice.credits))}</p>')
    out.append("<h3>License terms</h3>")
    if show_license_name:
        out.append(f"<p><strong>{esc(notice.license_name)}</strong></p>")
    out.append('<div class="terms">')
    out.append(paragraphs(notice.terms) if notice.terms.strip() else "<p>No further terms.</p>")
    out.append("</div>")
    out.append("</div>")
    return "\n".join(out)


def render(sections, emoji_font, icons):
    out = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{esc(TITLE)}</title>",
        "<style>",
        STYLE.rstrip("\n"),
        "</style>",
        "</head>",
        "<body>",
        "<h1>Third-party notices</h1>",
        f"<p>The emoji are drawn with the {esc(emoji_font)} font by Google "
        '(<a href="https://github.com/googlefonts/noto-emoji">noto-emoji</a>): the font is licensed '
        "under the SIL Open Font License 1.1 and its artwork and tools under Apache-2.0; the program "
        "carries the font file unmodified, as packaged by Debian. "
        f"The icons are from {esc(icons)} "
        '(<a href="https://lucide.dev">lucide.dev</a>), licensed under ISC.</p>',
        f'<p>The <a href="{PLACEHOLDER}">LGPL/MPL source and relinking materials</a> of this build are '
        "available for download. You may modify the program for your own use and reverse engineer it "
        "to debug your modifications to the LGPL libraries it contains.</p>",
        '<nav aria-label="License sections">',
        "<ul>",
    ]
    for section in sections:
        out.append(f'<li><a href="#{section_id(section.heading)}">{esc(section.heading)}</a></li>')
    out += ["</ul>", "</nav>"]
    for section in sections:
        out.append(f'<section id="{section_id(section.heading)}">')
        out.append(f"<h2>{esc(section.heading)}</h2>")
        notices = sorted(section.notices.values(),
                         key=lambda n: (n.license_name.lower(), next(iter(n.credits)).lower(), n.terms))
        for notice in notices:
            out.append(render_notice(notice, section.show_license_names))
        out.append("</section>")
    out += ["</body>", "</html>"]
    return "\n".join(out) + "\n"


def build(components_path, modules, inputs):
    terms = Terms(inputs)
    by_license = {}

    def section_of(expression):
        heading = display(expression)
        if heading not in by_license:
            by_license[heading] = Section(heading, False)
        return by_license[heading]

    additional = Section(ADDITIONAL, True)
    fonts = Section(FONTS, True)
    runtime = Section(RUNTIME, True)
    emoji_font = icons = None
    for kind, name, source in load_components(components_path, inputs):
        scheme, _, value = source.partition(":")
        if kind == "font":
            if scheme != "deb":
                fail(f"{name}: fonts come from Debian packages")
            add_debian(name, value, lambda _e: fonts, fonts, inputs, terms)
            emoji_font = emoji_font or name
        elif kind == "runtime":
            {"gcc-runtime": gcc_runtime_notice, "glibc": glibc_notice}.get(
                scheme, lambda *_: fail(f"{name}: unknown runtime source {scheme}"))(value, name, runtime, inputs, terms)
        elif scheme == "deb":
            add_debian(name, value, section_of, additional, inputs, terms)
        elif scheme == "npm":
            add_npm(name, value, modules, section_of, inputs)
            icons = icons or name
        else:
            fail(f"{name}: unknown source {source}")
    if not emoji_font or not icons:
        fail("the component list must name the emoji font and the icon set")
    sections = [by_license[h] for h in sorted(by_license, key=str.lower)]
    sections += [s for s in (additional, fonts, runtime) if s.notices]
    headings = [s.heading for s in sections]
    if len(set(map(section_id, headings))) != len(headings):
        fail("two section headings share an id")
    return render(sections, emoji_font, icons)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    components, modules, output, depfile = argv[1:]
    inputs = []
    page = build(components, modules, inputs)
    if page.count(PLACEHOLDER) != 1:
        fail(f"the page must hold {PLACEHOLDER} exactly once, not {page.count(PLACEHOLDER)} times")
    with open(output + ".tmp", "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(output + ".tmp", output)
    deps = sorted(set(inputs + [os.path.abspath(__file__)]))
    with open(depfile, "w", encoding="utf-8") as f:
        f.write(output + ": " + " ".join(d.replace(" ", "\\ ") for d in deps) + "\n")


if __name__ == "__main__":
    main(sys.argv)
