#!/usr/bin/env python3
"""Finds enum-typed properties of the value types handed to QML.

Qt 6.4's compiled QML fails with "TypeError: Type error" when a binding or handler reads an enum
property of a value type (a Q_GADGET with QML_VALUE_TYPE) and hands it on, e.g. to an invokable
method that takes that enum: a settings tab's click did nothing once qmlcachegen knew the types.
The same code run interpreted works, so a build whose compiler knew fewer types hides the fault. The
sound form gives the property as a number (`Q_PROPERTY(int page READ page_number CONSTANT)`), which
converts to the enum as any enum literal does; an enum property of a QObject is not affected.

  value_type_enums.py SOURCE_DIR    check the tree's headers; one line per finding (file:line), exit 1
  value_type_enums.py --self-test   check the rule against a table of cases
"""
import os
import re

from rule_script import main

FOLDERS = ('src', 'platform')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
SCOPE = re.compile(r'\b(?:namespace|struct|class)\s+([\w:]+)[^;{()]*\{')
ENUM = re.compile(r'\benum(?:\s+class|\s+struct)?\s+(\w+)\s*(?::\s*[\w:]+\s*)?\{')
GADGET = re.compile(r'\b(?:struct|class)\s+(\w+)[^;{()]*\{\s*Q_GADGET\s+QML_VALUE_TYPE\(\w+\)')
PROPERTY = re.compile(r'Q_PROPERTY\(\s*([\w:]+)\s+\w+')


def strip(source):
    return COMMENT.sub(lambda m: '\n' * m.group(0).count('\n'), source)


def enums_of(source):
    """(scope, name) of each enum: scope the innermost namespace, struct or class opened before it."""
    out = set()
    for m in ENUM.finditer(source):
        scopes = SCOPE.findall(source, 0, m.start())
        out.add((scopes[-1].split('::')[-1] if scopes else '', m.group(1)))
    return out


def findings(source, enums=None):
    source = strip(source)
    known = enums_of(source) | (enums or set())
    for gadget in GADGET.finditer(source):
        end = source.find('\n};', gadget.end())
        for prop in PROPERTY.finditer(source, gadget.end(), end if end >= 0 else len(source)):
            parts = prop.group(1).split('::')
            scope = parts[-2] if len(parts) > 1 else ''
            if any(name == parts[-1] and (not scope or scope == s) for s, name in known):
                yield source.count('\n', 0, prop.start()) + 1, prop.group(1)


CASES = [
    ('namespace P { enum class Page { A }; }\n'
     'struct Tab { Q_GADGET QML_VALUE_TYPE(tab) Q_PROPERTY(tovren::P::Page page MEMBER page CONSTANT) };', 1),
    ('struct Row { enum Kind { A, B }; };\n'
     'struct Item { Q_GADGET QML_VALUE_TYPE(item) Q_PROPERTY(Row::Kind kind MEMBER kind) };', 1),
    ('namespace P { enum class Page { A }; }\n'
     'struct Tab { Q_GADGET QML_VALUE_TYPE(tab) Q_PROPERTY(int page READ page_number CONSTANT) };', 0),
    # A QObject's enum property is read correctly.
    ('namespace P { enum class Page { A }; }\n'
     'class View : public QObject { Q_OBJECT Q_PROPERTY(tovren::P::Page page READ page NOTIFY rendered) };', 0),
    # A type that only shares the enum's last name, in another scope.
    ('namespace P { enum class Page { A }; }\n'
     'struct Tab { Q_GADGET QML_VALUE_TYPE(tab) Q_PROPERTY(tovren::Other::Page page MEMBER page) };', 0),
    ('struct Tab { Q_GADGET QML_VALUE_TYPE(tab)\n  // Q_PROPERTY(P::Page page MEMBER page)\n'
     '  Q_PROPERTY(QString label MEMBER label CONSTANT) };\nnamespace P { enum class Page { A }; }', 0),
]


def check_tree(top):
    sources = []
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = sorted(d for d in dirs if d not in ('node_modules', '.git'))
            for name in sorted(files):
                if name.endswith('.h'):
                    path = os.path.join(base, name)
                    with open(path, encoding='utf-8', errors='replace') as f:
                        sources.append((path, f.read()))
    enums = set()
    for _, source in sources:
        enums |= enums_of(strip(source))
    found = 0
    for path, source in sources:
        if 'QML_VALUE_TYPE' not in source:
            continue
        for line, type_name in findings(source, enums):
            print(f'{os.path.relpath(path, top)}:{line}: the value type hands QML the enum {type_name}; give it as a number')
            found += 1
    return 1 if found else 0


if __name__ == '__main__':
    main(__doc__, lambda s: list(findings(s)), CASES, check_tree)
