#!/usr/bin/env python3
"""Checks the include graph against the layer orders the build declares.

The library's layers (platform/matrix, included as "mx/<layer>/...") are read from `set(mx_layers ...)`
in platform/matrix/CMakeLists.txt, the session layer's folders (src/matrix, included as
"matrix/<folder>/...") from `set(tovren_matrix_folders ...)` in src/matrix/CMakeLists.txt; both
lists run bottom to top. In the window (src/ui) only src/ui/session_port includes either. Prints one line per broken rule (file:line: rule) and exits 1 when any.

  layering.py SOURCE_DIR      check the tree
  layering.py --self-test     check that each rule catches the include it is there for
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc')
# Qt Network stays in the transport and the client; the layers below and beside them are pure.
NETWORK_LAYERS = {'http', 'client'}
NETWORK_HEADER = re.compile(r'^(QNetwork|QtNetwork/|QSsl|QHttp|qcoro/qcoronetwork|qcoro/network)')


def declared_list(cmake_file, name):
    text = open(cmake_file, encoding='utf-8').read()
    match = re.search(r'^\s*set\(\s*' + re.escape(name) + r'\s+([^)]*)\)', text, re.M)
    if not match:
        raise SystemExit(f'{cmake_file}: no set({name} ...) declaring the order')
    return match.group(1).split()


def source_files(top):
    for base, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in ('node_modules', '.git'))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == '"', match.group(2)


def first_folder(rel):
    parts = rel.split('/')
    return parts[0] if len(parts) > 1 else ''


def find_cycle(edges):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 'open'
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 'open':
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 'done'
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(source_dir):
    lib = os.path.join(source_dir, 'platform', 'matrix')
    app = os.path.join(source_dir, 'src', 'matrix')
    layers = declared_list(os.path.join(lib, 'CMakeLists.txt'), 'mx_layers')
    folders = declared_list(os.path.join(app, 'CMakeLists.txt'), 'tovren_matrix_folders')
    problems = []
    folder_edges = {}

    def report(path, line, rule):
        problems.append(f'{os.path.relpath(path, source_dir)}:{line}: {rule}')

    for shadow in ('src/mx', 'tests/mx', 'bench/mx'):
        if os.path.exists(os.path.join(source_dir, shadow)):
            report(os.path.join(source_dir, shadow), 0, 'a folder named mx here would shadow the library\'s headers')

    def check_target(path, number, target):
        """Rules every file meets: mx/ names a library header, matrix/ a session-layer one."""
        if target.startswith('mx/'):
            rel = target[3:]
            if not os.path.isfile(os.path.join(lib, rel)):
                report(path, number, f'"{target}" names no header of the library (platform/matrix/{rel})')
                return None
            return ('mx', first_folder(rel))
        if target.startswith('matrix/'):
            rel = target[len('matrix/'):]
            if not os.path.isfile(os.path.join(app, rel)):
                report(path, number, f'"{target}" names no header of src/matrix (the library is included as "mx/<layer>/...")')
                return None
            return ('matrix', first_folder(rel))
        return None

    def climbs(path, target):
        resolved = os.path.normpath(os.path.join(os.path.dirname(path), target))
        return '..' in target.split('/') and not resolved.startswith(os.path.dirname(path) + os.sep)

    for path in source_files(lib):
        layer = first_folder(os.path.relpath(path, lib))
        if layer not in layers:
            report(path, 0, f'the library file is in no declared layer ({layer or "top level"}; layers: {" ".join(layers)})')
            continue
        for number, quoted, target in includes(path):
            if not quoted:
                if NETWORK_HEADER.match(target) and layer not in NETWORK_LAYERS:
                    report(path, number, f'layer {layer} includes <{target}>: only {" and ".join(sorted(NETWORK_LAYERS))} use Qt Network')
                continue
            if climbs(path, target):
                report(path, number, f'"{target}" climbs out of its folder; include "mx/<layer>/..." instead')
                continue
            if target.startswith('matrix/'):
                report(path, number, f'"{target}": the library never includes the session layer')
                continue
            if not target.startswith('mx/'):
                report(path, number, f'"{target}": library headers are included as "mx/<layer>/..."')
                continue
            kind = check_target(path, number, target)
            if kind and kind[1] in layers and layers.index(kind[1]) > layers.index(layer):
                report(path, number, f'layer {layer} includes "{target}" of layer {kind[1]}, which is above it '
                       f'(order, bottom to top: {" ".join(layers)})')

    for path in source_files(app):
        folder = first_folder(os.path.relpath(path, app))
        if folder and folder not in folders:
            report(path, 0, f'folder {folder} is not in tovren_matrix_folders ({" ".join(folders)})')
            continue
        for number, quoted, target in includes(path):
            if not quoted:
                continue
            if climbs(path, target):
                report(path, number, f'"{target}" climbs out of its folder; include "matrix/<folder>/..." instead')
                continue
            kind = check_target(path, number, target)
            if not kind or kind[0] != 'matrix' or not folder or kind[1] == folder:
                continue
            folder_edges.setdefault(folder, set()).add(kind[1])
            if kind[1] in folders and folders.index(kind[1]) > folders.index(folder):
                report(path, number, f'folder {folder} includes "{target}" of folder {kind[1]}, which is above it '
                       f'(order, bottom to top: {" ".join(folders)})')

    ui = os.path.join(source_dir, 'src', 'ui')
    port = os.path.join(ui, 'session_port')
    for top in ('src', 'tests', 'bench'):
        for path in source_files(os.path.join(source_dir, top)):
            if path.startswith(app + os.sep):
                continue
            for number, quoted, target in includes(path):
                if not quoted:
                    continue
                if path.startswith(ui + os.sep) and not path.startswith(port + os.sep) and target.startswith(('matrix/', 'mx/')):
                    report(path, number, f'"{target}": the window reaches the session only through src/ui/session_port')
                    continue
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), target))
                if '..' in target.split('/') and (resolved.startswith(lib + os.sep) or resolved.startswith(app + os.sep)):
                    report(path, number, f'"{target}" reaches into the library or src/matrix by a relative path')
                    continue
                check_target(path, number, target)

    cycle = find_cycle(folder_edges)
    if cycle:
        problems.append('src/matrix: the folders include each other in a cycle: ' + ' -> '.join(cycle))
    return problems


def self_test():
    """Each case adds one include to a small tree that is otherwise clean and expects its rule."""
    cases = [
        ('upward library include', 'platform/matrix/base/a.h', '#include "mx/store/s.h"', 'which is above it'),
        ('relative climb in the library', 'platform/matrix/store/s.h', '#include "../base/a.h"', 'climbs out of its folder'),
        ('library reaching the session layer', 'platform/matrix/store/s.h', '#include "matrix/session/x.h"', 'never includes'),
        ('old library path from the app', 'src/matrix/session/x.h', '#include "matrix/base/a.h"', 'names no header of src/matrix'),
        ('missing library header', 'tests/t.cpp', '#include "mx/base/gone.h"', 'names no header of the library'),
        ('upward folder include', 'src/matrix/session/x.h', '#include "matrix/rooms/r.h"', 'which is above it'),
        ('Qt Network below the transport', 'platform/matrix/store/s.h', '#include <QNetworkReply>', 'use Qt Network'),
        ('relative path into the library', 'tests/t.cpp', '#include "../platform/matrix/base/a.h"', 'by a relative path'),
        ('window past the session port', 'src/ui/root/v.cpp', '#include "matrix/rooms/r.h"', 'only through src/ui/session_port'),
        ('window reaching the library', 'src/ui/root/v.cpp', '#include "mx/base/a.h"', 'only through src/ui/session_port'),
    ]
    tree = {
        'platform/matrix/CMakeLists.txt': 'set(mx_layers base store http)\n',
        'platform/matrix/base/a.h': '#pragma once\n',
        'platform/matrix/store/s.h': '#include "mx/base/a.h"\n',
        'platform/matrix/http/h.h': '#include <QNetworkReply>\n#include "mx/store/s.h"\n',
        'src/matrix/CMakeLists.txt': 'set(tovren_matrix_folders session rooms)\n',
        'src/matrix/session/x.h': '#include "mx/http/h.h"\n',
        'src/matrix/rooms/r.h': '#pragma once\n',
        'tests/t.cpp': '#include "matrix/rooms/r.h"\n#include "mx/base/a.h"\n',
        'src/ui/session_port/p.cpp': '#include "matrix/rooms/r.h"\n#include "mx/base/a.h"\n',
        'src/ui/root/v.cpp': '#include "ui/session_port/p.h"\n',
    }
    failures = []
    for name, file, line, expected in [(None, None, None, None)] + cases:
        with tempfile.TemporaryDirectory() as top:
            for rel, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(top, rel)), exist_ok=True)
                with open(os.path.join(top, rel), 'w', encoding='utf-8') as f:
                    f.write(text + (line + '\n' if rel == file else ''))
            problems = check(top)
        if name is None:
            if problems:
                failures.append('the clean tree has problems: ' + '; '.join(problems))
        elif len(problems) != 1 or expected not in problems[0] or not problems[0].startswith(file + ':'):
            failures.append(f'{name}: expected one problem in {file} saying "{expected}", got {problems}')
    # Folders that include each other are named as a cycle.
    with tempfile.TemporaryDirectory() as top:
        for rel, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(top, rel)), exist_ok=True)
            with open(os.path.join(top, rel), 'w', encoding='utf-8') as f:
                f.write(text)
        with open(os.path.join(top, 'src/matrix/session/x.h'), 'a', encoding='utf-8') as f:
            f.write('#include "matrix/rooms/r.h"\n')
        with open(os.path.join(top, 'src/matrix/rooms/r.h'), 'a', encoding='utf-8') as f:
            f.write('#include "matrix/session/x.h"\n')
        problems = check(top)
        if not any('cycle: rooms -> session -> rooms' in p for p in problems):
            failures.append(f'a cycle of folders is not named: {problems}')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(os.path.abspath(sys.argv[1]))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
