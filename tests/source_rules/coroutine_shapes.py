#!/usr/bin/env python3
"""Holds the coroutine source rule against the compiler: runs each shape of coroutine_shapes.cpp
(built with the project's compiler, under AddressSanitizer) and compares what crashed with what
coroutine_temporaries.py finds in the shape's text.

A shape that crashes and is not found fails the test, with any compiler. With g++ 12 a shape that
is found must crash too: the rule finds the shapes this compiler miscompiles, no more.

  coroutine_shapes.py SHAPES_PROGRAM SHAPES_SOURCE COMPILER_ID COMPILER_VERSION
"""
import os
import subprocess
import sys

import coroutine_temporaries as rule


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    program, source_path, compiler, version = sys.argv[1:]
    with open(source_path, encoding='utf-8') as f:
        index = rule.TypeIndex()
        index.add(rule.Source(f.read()))
    listed = subprocess.run([program, '--list'], capture_output=True, text=True, check=True).stdout
    shapes = [line.split('\t', 1) for line in listed.splitlines() if '\t' in line]
    exact = compiler == 'GNU' and version.split('.')[0] == '12'
    env = dict(os.environ, ASAN_OPTIONS='detect_leaks=0', QT_QPA_PLATFORM='offscreen')
    failed = 0
    for name, body in shapes:
        found = list(rule.findings(f'QCoro::Task<> {name}() {body}', index))
        try:
            ran = subprocess.run([program, name], capture_output=True, text=True, env=env, timeout=60)
            crashed = ran.returncode != 0
        except subprocess.TimeoutExpired:
            crashed = True
        verdict = 'found' if found else 'passed'
        print(f'{name}: {"crashed" if crashed else "ran clean"}, {verdict} by the rule')
        if crashed and not found:
            print(f'  MISSED: {name} is miscompiled and the rule lets it through: {body}')
            failed += 1
        elif exact and found and not crashed:
            print(f'  TOO STRICT: {name} runs clean with g++ 12 and the rule finds it: {found}')
            failed += 1
    if not shapes:
        print('no shapes listed')
        failed = 1
    print(f'{len(shapes)} shapes, {failed} failed ({compiler} {version})')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
