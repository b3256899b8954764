#!/usr/bin/env python3
"""Checks the include graph against the layer orders the build declares.

The library's layers (platform/matrix, included as "mx/<layer>/...") are read from `set(mx_layers ...)`
in platform/matrix/CMakeLists.txt, the session layer's folders (src/matrix, included as
"matrix/<folder>/...") from `set(tovren_matrix_folders ...)` in src/matrix/CMakeLists.txt; both
lists run bottom to top. In the window (src/ui) only src/ui/session_port includes either.

The window's floors are read from `set(ui_floors ...)` in src/ui/CMakeLists.txt (bottom to top), each
floor's folders from `set(ui_<floor>_folders ...)`: a folder of src/ui includes only folders of its own
floor or of the floors below. Each family's slice of the root state is one header of the app floor,
src/ui/app/state/<family>_state.h: it includes no family and no other family's slice (records two
families use have a header of their own there). Across src/ (its units, src/<unit>/, and the window's folders,
src/ui/<folder>/) no folders include each other in a cycle. Includes listed in known_breaks.txt beside
this file are ones still to be removed: they are not reported, and a listed one that is gone is.
Prints one line per broken rule (file:line: rule) and exits 1 when any.

  layering.py SOURCE_DIR      check the tree
  layering.py --self-test     check that each rule catches the include it is there for
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc', '.ipp')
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


def src_folder(rel):
    """The folder of src/ that a path (relative to src/) lies in: "ui/<folder>" in the window,
    "<unit>" for src/<unit>/, None for the files at the top of src/ and src/ui/."""
    parts = rel.split('/')
    if parts[0] == 'ui':
        return 'ui/' + parts[1] if len(parts) > 2 else None
    return parts[0] if len(parts) > 1 else None


def resolve_in_src(src, path, quoted, written):
    """The header an include names, relative to src/, as the compiler finds it: a quoted include
    beside the including file first, then on the include path (src/); an angle include on the include
    path. None when it names no file of src/ (a system or library header)."""
    candidates = ([os.path.join(os.path.dirname(path), written)] if quoted else []) + [os.path.join(src, written)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if candidate.startswith(src + os.sep) and os.path.isfile(candidate):
            return os.path.relpath(candidate, src)
    return None


def known_breaks(source_dir):
    """The includes still to be removed: {(file, include): line of the list}."""
    path = os.path.join(source_dir, 'tests', 'layering', 'known_breaks.txt')
    listed = {}
    if os.path.exists(path):
        for number, line in enumerate(open(path, encoding='utf-8'), 1):
            line = line.split('#', 1)[0].strip()
            if line:
                file, _, target = line.partition(' ')
                listed[(file, target.strip().strip('"'))] = number
    return listed


def check_window(source_dir, report, problems):
    """The window's floors and the folders of src/ (see the module's comment)."""
    src = os.path.join(source_dir, 'src')
    ui_cmake = os.path.join(src, 'ui', 'CMakeLists.txt')
    floors = declared_list(ui_cmake, 'ui_floors')
    floor_of = {}
    for floor in floors:
        for folder in declared_list(ui_cmake, f'ui_{floor}_folders'):
            floor_of['ui/' + folder] = floor
    order = ' '.join(floors)
    listed = known_breaks(source_dir)
    seen = set()
    edges = {}  # folder -> folder -> [(file, line, include)]
    unplaced = set()
    def slice_family(rel):
        """The family whose slice of the root state the file is, or None."""
        folder, name = os.path.split(rel)
        return name[:-len('_state.h')] if folder == 'ui/app/state' and name.endswith('_state.h') else None

    def is_slice(rel):
        return slice_family(rel) is not None

    for path in source_files(src):
        rel = os.path.relpath(path, src)
        folder = src_folder(rel)
        if folder and folder.startswith('ui/') and folder not in floor_of:
            if folder not in unplaced:
                unplaced.add(folder)
                report(path, 0, f'folder {folder[3:]} is on no floor of the window '
                       f'(set(ui_<floor>_folders ...) in src/ui/CMakeLists.txt; floors: {order})')
            continue
        for number, quoted, written in includes(path):
            target = resolve_in_src(src, path, quoted, written)
            if target is None:
                continue
            other = src_folder(target)
            if is_slice(rel) and is_slice(target) and rel != target:
                report(path, number, f'"{target}": the slice {rel} includes the slice of another family; '
                       f'records both use go into a header of the app floor')
                continue
            if not folder or not other or other == folder:
                continue
            key = (os.path.relpath(path, source_dir), target)
            if key in listed:
                seen.add(key)
                continue
            if not folder.startswith('ui/') and other.startswith('ui/'):
                report(path, number, f'"{target}": the window is included by src/main.cpp and tests only, '
                       f'never by {folder}')
                continue
            if floor_of.get(folder) == 'families' and floor_of.get(other) == 'families' \
                    and target.endswith('_view.h'):
                report(path, number, f'"{target}": family {folder[3:]} includes the view of family {other[3:]}; '
                       f'a family reaches another through its handlers header, never its view')
                continue
            if folder in floor_of and other in floor_of and floors.index(floor_of[other]) > floors.index(floor_of[folder]):
                here = f'{slice_family(rel)}, a slice of the state' if is_slice(rel) else src_folder(rel)[3:]
                report(path, number, f'"{target}": folder {here} (floor {floor_of[folder]}) includes {other[3:]} '
                       f'(floor {floor_of[other]}), which is above it (floors, bottom to top: {order})')
                continue
            edges.setdefault(folder, {}).setdefault(other, []).append((path, number, target))
    # Each cycle is named by the includes of the edge that closes it; without that edge the search
    # goes on, so the lines together name a set of includes whose removal leaves no cycle.
    while True:
        cycle = find_cycle({a: set(b) for a, b in edges.items()})
        if not cycle:
            break
        last, first = cycle[-2], cycle[-1]
        for path, number, target in edges[last].pop(first):
            report(path, number, f'"{target}": folder {last} includes {first}, which includes it back '
                   f'(cycle: {" -> ".join(cycle)})')
    check_qml(source_dir, report, listed, seen)
    for (file, target), number in sorted(listed.items(), key=lambda item: item[1]):
        if (file, target) not in seen:
            problems.append(f'tests/layering/known_breaks.txt:{number}: {file} includes "{target}" no more; '
                            f'remove the line')


QML_REGISTRATION = re.compile(r'\b(?:class|struct)\s+(\w+)\b[^;{]*\{(?:(?!\n(?:class|struct)\s).)*?\bQML_(?:NAMED_ELEMENT\((\w+)\)|ELEMENT|SINGLETON|UNCREATABLE)', re.S)
QML_TYPE_USE = re.compile(r'(?:^|[:\s])([A-Z]\w*)\s*\{|\bproperty\s+([A-Z]\w*)\s+\w')


def check_qml(source_dir, report, listed, seen):
    """No QML file uses a type of a floor above its own: a QML file's type is its file name, a C++
    type its registered name; each counts in the floor of its folder."""
    ui = os.path.join(source_dir, 'src', 'ui')
    ui_cmake = os.path.join(ui, 'CMakeLists.txt')
    if not os.path.exists(ui_cmake):
        return
    floors = declared_list(ui_cmake, 'ui_floors')
    floor_of = {}
    for floor in floors:
        for folder in declared_list(ui_cmake, f'ui_{floor}_folders'):
            floor_of[folder] = floor
    type_floor = {}
    qml_files = []
    for base, dirs, files in os.walk(ui):
        dirs.sort()
        folder = os.path.relpath(base, ui).split(os.sep)[0]
        if folder not in floor_of:
            continue
        for name in sorted(files):
            path = os.path.join(base, name)
            if name.endswith('.qml'):
                type_floor[name[:-4]] = (floor_of[folder], os.path.relpath(path, source_dir))
                qml_files.append((path, floor_of[folder]))
            elif name.endswith('.h'):
                text = open(path, encoding='utf-8', errors='replace').read()
                for cls, named in QML_REGISTRATION.findall(text):
                    type_floor[named or cls] = (floor_of[folder], os.path.relpath(path, source_dir))
    for path, floor in qml_files:
        for number, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
            code = line.split('//', 1)[0]
            for used in QML_TYPE_USE.findall(code):
                name = used[0] or used[1]
                if name in type_floor and floors.index(type_floor[name][0]) > floors.index(floor):
                    key = (os.path.relpath(path, source_dir), name)
                    if key in listed:
                        seen.add(key)
                        continue
                    report(path, number, f'{name} ({type_floor[name][1]}, floor {type_floor[name][0]}) is used by a '
                           f'QML file of floor {floor}, which is below it (floors, bottom to top: {" ".join(floors)})')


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
    check_window(source_dir, report, problems)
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
        ('upward include between floors', 'src/ui/theme/t.h', '#include "ui/sidebar/s.h"', 'which is above it'),
        ('base reaching the root', 'src/ui/theme/t.h', '#include "ui/root/v.h"', 'which is above it'),
        ('cycle of two families', 'src/ui/sidebar/s.h', '#include "ui/rail/r.h"', 'includes it back (cycle: ui/rail -> ui/sidebar -> ui/rail)'),
        ('cycle of two units', 'src/search/x.h', '#include "accounts/a.h"', 'includes it back (cycle: accounts -> search -> accounts)'),
        ('slice including its family', 'src/ui/app/state/sidebar_state.h', '#include "ui/sidebar/s.h"', 'sidebar, a slice of the state (floor app) includes sidebar (floor families), which is above it'),
        ('window folder on no floor', 'src/ui/stray/x.h', '#pragma once', 'on no floor'),
        ('unit including the window', 'src/accounts/a.h', '#include "ui/theme/t.h"', 'src/main.cpp and tests only'),
        ('relative include up the floors', 'src/ui/theme/t.h', '#include "../root/v.h"', 'which is above it'),
        ('angle include up the floors', 'src/ui/theme/t.h', '#include <ui/root/v.h>', 'which is above it'),
        ('include inside an .ipp file', 'src/ui/theme/t.ipp', '#include "ui/root/v.h"', 'which is above it'),
        ('family including another family\'s view', 'src/ui/members/m.cpp', '#include "ui/rail/rail_view.h"', 'never its view'),
        ('QML of a lower floor using a family\'s QML type', 'src/ui/theme/Card.qml', 'Item { SidebarRow { } }', 'is used by a QML file of floor base'),
        ('QML of a lower floor using a family\'s C++ type', 'src/ui/theme/Panel.qml', 'Item { property RailView rail: null }', 'is used by a QML file of floor base'),
        ('slice including another family\'s slice', 'src/ui/app/state/members_state.h', '#include "ui/app/state/rail_state.h"', 'includes the slice of another family'),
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
        'src/ui/root/v.h': '#include "ui/sidebar/s.h"\n#include "ui/rail/r.h"\n',
        'src/ui/CMakeLists.txt': 'set(ui_floors base app families root)\nset(ui_base_folders session_port theme)\n'
                                 'set(ui_app_folders app)\nset(ui_families_folders rail sidebar members)\nset(ui_root_folders root)\n',
        'src/ui/app/root_state.h': '#include "ui/app/state/sidebar_state.h"\n',
        'src/ui/app/state/sidebar_state.h': '#include "ui/theme/t.h"\n',
        'src/ui/theme/t.h': '#pragma once\n',
        'src/ui/sidebar/s.h': '#include "ui/theme/t.h"\n',
        'src/ui/rail/r.h': '#include "ui/sidebar/s.h"\n',
        'src/ui/rail/rail_handlers.h': '#pragma once\n',
        'src/ui/app/state/rail_state.h': '#pragma once\n',
        'src/ui/members/m.cpp': '#include "ui/rail/rail_handlers.h"\n',
        'src/ui/app/state/members_state.h': '#pragma once\n',
        'src/ui/sidebar/SidebarRow.qml': 'Item { ThemeCard { } }\n',
        'src/ui/theme/ThemeCard.qml': 'Rectangle { }\n',
        'src/ui/rail/rail_view.h': '#include "ui/rail/r.h"\nclass RailView : public QObject {\n  Q_OBJECT\n  QML_ELEMENT\n};\n',
        'src/accounts/a.h': '#include "search/x.h"\n',
        'src/search/x.h': '#pragma once\n',
    }
    failures = []
    for name, file, line, expected in [(None, None, None, None)] + cases:
        with tempfile.TemporaryDirectory() as top:
            for rel, text in list(tree.items()) + ([] if file is None or file in tree else [(file, '')]):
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
    # An include still to be removed is not reported while it is listed; once gone, its line is.
    for present, expected in ((True, []), (False, ['known_breaks.txt:2: src/ui/theme/t.h includes "ui/sidebar/s.h" no more'])):
        with tempfile.TemporaryDirectory() as top:
            files = dict(tree)
            files['tests/layering/known_breaks.txt'] = '# still to go\nsrc/ui/theme/t.h ui/sidebar/s.h\n'
            if present:
                files['src/ui/theme/t.h'] += '#include "ui/sidebar/s.h"\n'
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(top, rel)), exist_ok=True)
                with open(os.path.join(top, rel), 'w', encoding='utf-8') as f:
                    f.write(text)
            problems = check(top)
        if len(problems) != len(expected) or any(e not in p for e, p in zip(expected, problems)):
            failures.append(f'a listed include {"kept" if present else "removed"}: expected {expected}, got {problems}')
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
