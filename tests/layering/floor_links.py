#!/usr/bin/env python3
"""Checks that no floor library of the window uses a symbol that only a floor above it defines.

The window's floors are static libraries (src/ui/CMakeLists.txt), each linking only the floors below;
a static library's missing symbol is only found when an executable is linked, and there any floor may
supply it. So after the root floor is archived, the build runs this over the archives: a symbol that a
floor's object leaves undefined, that neither that floor nor one below it defines, and that a floor
above it defines, is a call that climbs a floor. An object whose source has an include listed in
tests/layering/known_breaks.txt is passed over (the list that only shrinks).

  floor_links.py KNOWN_BREAKS FLOOR=ARCHIVE...   (floors bottom to top)
  floor_links.py --self-test
"""
import os
import subprocess
import sys

DEFINED = set('ABCDGRSTVWiu')


def read_archive(path):
    """{member: (defined symbols, undefined symbols)} from nm's listing of an archive."""
    out = subprocess.run(['nm', '--extern-only', path], check=True, capture_output=True, text=True).stdout
    return parse_nm(out)


def parse_nm(text):
    members = {}
    member = None
    for line in text.splitlines():
        if not line.strip():
            continue
        if line.endswith(':') and ' ' not in line:
            member = members.setdefault(line[:-1], (set(), set()))
            continue
        parts = line.split()
        if member is None or len(parts) < 2:
            continue
        kind, name = parts[-2], parts[-1]
        if kind == 'U':
            member[1].add(name)
        elif kind in DEFINED:
            member[0].add(name)
    return members


def listed_members(known_breaks):
    """Object names of the sources with a listed include."""
    names = set()
    if known_breaks and os.path.exists(known_breaks):
        for line in open(known_breaks, encoding='utf-8'):
            line = line.split('#', 1)[0].strip()
            if line:
                names.add(os.path.basename(line.split()[0]) + '.o')
    return names


def check(floors, allowed):
    """floors: [(floor, archive, {member: (defined, undefined)})], bottom to top. Returns the problems."""
    problems = []
    for index, (floor, archive, members) in enumerate(floors):
        below = set()
        for _, _, lower in floors[:index + 1]:
            for defined, _ in lower.values():
                below |= defined
        above = {}
        for higher, higher_archive, upper in floors[index + 1:]:
            for member, (defined, _) in upper.items():
                for name in defined:
                    above.setdefault(name, (higher, f'{os.path.basename(higher_archive)}({member})'))
        for member, (_, undefined) in sorted(members.items()):
            if member in allowed:
                continue
            for name in sorted(undefined - below):
                if name in above:
                    higher, where = above[name]
                    problems.append((f'{os.path.basename(archive)}({member})', floor, name, higher, where))
    return problems


def demangle(names):
    if not names:
        return {}
    try:
        out = subprocess.run(['c++filt'], input='\n'.join(names), check=True, capture_output=True, text=True).stdout
        return dict(zip(names, out.splitlines()))
    except (OSError, subprocess.CalledProcessError):
        return {name: name for name in names}


def report(problems, order):
    readable = demangle(sorted({p[2] for p in problems}))
    for user, floor, name, higher, where in problems:
        print(f'{user}: floor {floor} uses {readable.get(name, name)}, defined in {where} of floor {higher}, '
              f'which is above it (floors, bottom to top: {order})')


def self_test():
    nm_text = '\n'.join([
        'theme.cpp.o:', '0000000000000000 T _ZN5theme1fEv', '                 U _ZN7sidebar1gEv',
        '                 U _ZN2Qt1hEv', '                 U _ZN5theme1kEv',
        'palette.cpp.o:', '0000000000000000 T _ZN5theme1kEv',
    ])
    base = parse_nm(nm_text)
    families = parse_nm('sidebar.cpp.o:\n0000000000000000 T _ZN7sidebar1gEv\n                 U _ZN5theme1fEv\n')
    failures = []
    if base['theme.cpp.o'][1] != {'_ZN7sidebar1gEv', '_ZN2Qt1hEv', '_ZN5theme1kEv'}:
        failures.append(f'nm listing misread: {base}')
    floors = [('base', 'libbase.a', base), ('families', 'libfamilies.a', families)]
    found = check(floors, set())
    # The climbing call is named; a call down, one within the floor and one outside the window are not.
    if [(p[0], p[2], p[3]) for p in found] != [('libbase.a(theme.cpp.o)', '_ZN7sidebar1gEv', 'families')]:
        failures.append(f'expected the one climbing call, got {found}')
    if check(floors, {'theme.cpp.o'}):
        failures.append('an object with a listed include is still reported')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    floors = []
    for arg in sys.argv[2:]:
        floor, _, archive = arg.partition('=')
        floors.append((floor, archive, read_archive(archive)))
    problems = check(floors, listed_members(sys.argv[1]))
    report(problems, ' '.join(f[0] for f in floors))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
