#!/usr/bin/env python3
"""Finds sizes written as numbers, and colours written as values, in the window's QML files.

Every size, spacing, margin, padding, radius, border width and font size is read from the theme
(`Theme.spacingM`, `Theme.railWidth`, ...), so that one table gives the window's metrics. A finding
is such a property followed by a number other than 0, unless the number is a factor (`0.5 * width`):

    width: 24                 finding
    anchors.margins: -4       finding
    height: 24 + label.height finding
    radius: width / 2         fine
    font.pixelSize: Theme.rem * 0.875   fine

Colours come from the theme too (its two palettes): a colour written as "#RRGGBB", as a
`Qt.rgba(...)`-like call or as a colour name is a finding; "transparent" is no colour and is fine.

Two numbers are not sizes and are left alone: the `size` of a settings text, which is a factor of
the text size (below 2), and a preferred width or height of 1 beside fillWidth/fillHeight, which
only gives equal shares. Any other exception goes into qml_metrics_allowed.txt as
`path/File.qml: the line's text`, with a comment saying why.

  qml_metrics.py SOURCE_DIR    check src/ui; one line per finding (file:line), exit 1
  qml_metrics.py --self-test   check the rule against a table of cases
"""
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'source_rules'))
from rule_script import main  # noqa: E402

METRIC = (r'spacing|rowSpacing|columnSpacing|width|height|implicitWidth|implicitHeight|'
          r'contentWidth|contentHeight|x|y|radius|border\.width|font\.pixelSize|font\.pointSize|'
          r'lineHeight|iconSize|size|tooltipY|'
          r'padding|(?:left|right|top|bottom|horizontal|vertical)Padding|'
          r'(?:anchors\.)?(?:margins|(?:left|right|top|bottom)Margin|horizontalCenterOffset|verticalCenterOffset)|'
          r'Layout\.(?:preferred|minimum|maximum)(?:Width|Height)|'
          r'Layout\.(?:(?:left|right|top|bottom)Margin|margins)|sourceSize\.(?:width|height)')
# A metric property (or a declaration of one with its default) followed by a number; the number
# is not a factor when no `*` or `/` follows it.
FINDING = re.compile(r'(?<![\w.])(?:(?:readonly\s+)?property\s+(?:int|real)\s+)?(' + METRIC + r')\s*:\s*'
                     r'(-?\s*\d+(?:\.\d+)?)(?![\w.])(?!\s*[*/])')
COLOUR = re.compile(r'"#[0-9A-Fa-f]{3,8}"|(?<![\w.])Qt\.(?:rgba|rgb|hsla|hsl|hsva|hsv)\s*\(|'
                    r'(?<![\w.])(?:color|[A-Za-z]+Colou?r|fill)\s*:\s*"(?!transparent")[a-z]+"')
ALLOWED_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'qml_metrics_allowed.txt')


def strip_comments(line):
    return re.sub(r'//.*$', '', line)


def findings(text):
    """(line number, property, number) of each finding in a QML file's text."""
    lines = text.split('\n')
    for index, raw in enumerate(lines):
        line = strip_comments(raw)
        for match in FINDING.finditer(line):
            prop, number = match.group(1), float(match.group(2).replace(' ', ''))
            if number == 0:
                continue
            if prop == 'size' and abs(number) < 2:
                continue  # a settings text's size, a factor of the text size
            if number == 1 and prop in ('Layout.preferredWidth', 'Layout.preferredHeight'):
                fill = 'Layout.fillWidth: true' if prop.endswith('Width') else 'Layout.fillHeight: true'
                if fill in item_text(lines, index):
                    continue  # an equal share of the row or column
            yield index + 1, prop, match.group(2)
        for match in COLOUR.finditer(line):
            yield index + 1, 'colour', match.group(0)


def item_text(lines, index):
    """The lines of the item that holds line `index`: the line itself and its neighbours at its indent."""
    indent = len(lines[index]) - len(lines[index].lstrip())
    text = [lines[index]]
    for step in (-1, 1):
        i = index + step
        while 0 <= i < len(lines):
            line = lines[i]
            if line.strip():
                own = len(line) - len(line.lstrip())
                if own < indent:
                    break
                if own == indent:
                    text.append(line)
            i += step
    return '\n'.join(text)


def allowed():
    entries = set()
    if os.path.exists(ALLOWED_FILE):
        for line in open(ALLOWED_FILE, encoding='utf-8'):
            line = line.strip()
            if line and not line.startswith('#'):
                path, _, text = line.partition(':')
                entries.add((path.strip(), text.strip()))
    return entries


def check_tree(source_dir):
    ui = os.path.join(source_dir, 'src', 'ui')
    exceptions = allowed()
    count = 0
    for folder, _, files in sorted(os.walk(ui)):
        for name in sorted(files):
            if not name.endswith('.qml'):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, ui)
            text = open(path, encoding='utf-8').read()
            lines = text.split('\n')
            for line, prop, number in findings(text):
                if (relative, lines[line - 1].strip()) in exceptions:
                    continue
                if prop == 'colour':
                    print(f'src/ui/{relative}:{line}: the colour {number} is written here; read it from the theme')
                else:
                    print(f'src/ui/{relative}:{line}: {prop} is the number {number}; read it from the theme')
                count += 1
    if count:
        print(f'{count} sizes or colours written as values')
    return 1 if count else 0


CASES = [
    ('width: 24', 1),
    ('height: 1', 1),
    ('anchors.leftMargin: -4', 1),
    ('anchors.margins: - 4', 1),
    ('Rectangle { width: 10; height: 10; radius: 5 }', 3),
    ('font.pixelSize: 12', 1),
    ('border.width: 2', 1),
    ('Layout.preferredHeight: 48', 1),
    ('Layout.topMargin: 72', 1),
    ('property int iconSize: 20', 1),
    ('readonly property real size: 32', 1),
    ('height: 24 + label.implicitHeight', 1),
    ('spacing: 8 // the gap', 1),
    ('sourceSize.width: 400', 1),
    # Not findings: none, factors, the theme's values, numbers after the first term, other properties.
    ('width: 0', 0),
    ('border.width: 0', 0),
    ('radius: width / 2', 0),
    ('x: 0.5 * parent.width', 0),
    ('y: 2 * Theme.spacingM', 0),
    ('font.pixelSize: Theme.rem * 0.875', 0),
    ('width: Theme.railWidth', 0),
    ('spacing: -Theme.spacingXs', 0),
    ('opacity: 0.5', 0),
    ('z: 10', 0),
    ('maximumLineCount: 1', 0),
    ('columns: 2', 0),
    # Colours.
    ('color: "#2B2D31"', 1),
    ('border.color: Theme.highContrast ? "#9A9A9A" : "#25262A"', 2),
    ('color: Qt.rgba(0, 0, 0, 0.5)', 1),
    ('labelColor: "white"', 1),
    ('fill: hovered ? Theme.accentHover : Theme.accent', 0),
    ('color: "transparent"', 0),
    ('objectName: "red"', 0),
    ('color: Qt.alpha(Theme.text, 0.5)', 0),
    ('color: Qt.lighter(Theme.link, 1.2)', 0),
    ('duration: 140', 0),
    ('// width: 24', 0),
    ('leftPaddingFactor: 3', 0),
    ('tabWidth: 3', 0),
    ('width: 10px', 0),
    ('SettingsText { size: 1.125 }', 0),
    ('SettingsText { size: 0.75 }', 0),
    ('TextButton {\n    Layout.fillWidth: true\n    Layout.preferredWidth: 1\n}', 0),
    ('Row {\n    Item {\n        Layout.fillWidth: true\n    }\n    Layout.preferredWidth: 1\n}', 1),
    ('Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1 }', 1),
]


if __name__ == '__main__':
    main(__doc__, findings, CASES, check_tree)
