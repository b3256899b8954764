#!/usr/bin/env python3
"""Usage: docs_paths.py SOURCE_DIR BUILD_DIR | --self-test

Every file path, link and command the documentation names must exist: README.md, CONTRIBUTING.md,
docs/ and the README.md files of the source folders. Checked:
- a link or picture `[text](target)` to a file of the tree, relative to the document;
- a path in `code` or in a shell block that starts in a folder of the tree (src/, tests/, scripts/, …)
  or is one of its top-level files; paths under build/ are looked up in the build folder;
- an option given to the program (`build/tovren --demo`, `scripts/run --demo`) is one it reads;
- a `TOVREN_…` environment variable is read somewhere in the tree.
Placeholders (`<layer>`, `PREFIX/…`, `$XDG_…`, `~/…`) are not paths."""
import functools
import os
import re
import sys

from rule_script import self_test

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TREE_FOLDERS = ('src', 'platform', 'tests', 'bench', 'scripts', 'assets', 'docs', 'cmake')
TOP_FILES = ('CMakeLists.txt', 'README.md', 'CONTRIBUTING.md')
PROGRAMS = ('build/tovren', 'scripts/run')  # both hand their options to the program
SOURCE_SUFFIXES = ('.cpp', '.h', '.ipp', '.py', '.sh', '.cmake', '.txt', '.mjs', '.js', '.qml')

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')
CODE = re.compile(r'`([^`\n]+)`')
FENCE = re.compile(r'^```(?:sh|bash|console)?\s*\n(.*?)^```', re.M | re.S)
ENV_NAME = re.compile(r'\bTOVREN_[A-Z0-9_]+\b')


@functools.cache
def program_options():
    options = set()
    with open(os.path.join(ROOT, 'src', 'program', 'startup.cpp'), encoding='utf-8') as f:
        options.update(re.findall(r'"(--[a-z][a-z-]*)"', f.read()))
    return options


@functools.cache
def environment_names():
    names = set()
    for folder in ('src', 'platform', 'scripts', 'tests', 'bench', 'cmake'):
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d != 'node_modules']
            for name in files:
                path = os.path.join(base, name)
                if (name.endswith(SOURCE_SUFFIXES) or '.' not in name) and path != os.path.abspath(__file__):
                    try:
                        with open(path, encoding='utf-8', errors='ignore') as f:
                            names.update(ENV_NAME.findall(f.read()))
                    except OSError:
                        pass
    return names


def is_placeholder(word):
    return '<' in word or word.startswith(('$', '~', '/', 'PREFIX')) or '...' in word or '*' in word


def tree_path(word):
    word = word.strip('"\'(),.;:').rstrip('/')
    if not word or is_placeholder(word):
        return None
    if word in TOP_FILES or word.split('/')[0] in TREE_FOLDERS + ('build',):
        return word if ('/' in word or word in TOP_FILES) else None
    return None


def exists(path, build_dir):
    if path.startswith('build/'):
        return build_dir is None or os.path.exists(os.path.join(build_dir, path[len('build/'):]))
    return os.path.exists(os.path.join(ROOT, path))


def command_findings(words, build_dir, options):
    for i, word in enumerate(words):
        path = tree_path(word)
        if path and not exists(path, build_dir):
            yield f'{path} does not exist'
        if i == 0 and path in PROGRAMS:
            for option in words[1:]:
                if option.startswith('--') and option.split('=')[0] not in options:
                    yield f'{path} has no option {option}'


def findings(text, doc_dir=ROOT, build_dir=None, options=None, names=None):
    options = program_options() if options is None else options
    names = environment_names() if names is None else names
    for target in LINK.findall(text):
        if re.match(r'[a-z]+:', target) or target.startswith('#'):
            continue
        target = target.split('#')[0]
        if not os.path.exists(os.path.normpath(os.path.join(doc_dir, target))):
            yield f'link to {target}: no such file'
    shell = FENCE.findall(text)
    for block in shell:
        for line in block.replace('\\\n', ' ').splitlines():
            yield from command_findings(line.split('#')[0].split(), build_dir, options)
    prose = FENCE.sub('', text)
    for span in CODE.findall(prose):
        yield from command_findings(span.split(), build_dir, options)
    for name in sorted(set(ENV_NAME.findall(text))):
        if name not in names:
            yield f'{name} is read nowhere in the tree'


def documents():
    docs = [os.path.join(ROOT, name) for name in ('README.md', 'CONTRIBUTING.md')]
    for folder in ('docs', 'src', 'platform', 'tests', 'bench'):
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d != 'node_modules']
            docs += [os.path.join(base, f) for f in files if f.endswith('.md')]
    return [d for d in docs if os.path.exists(d)]


def check_tree(build_dir):
    options, names = program_options(), environment_names()
    failed = 0
    for doc in documents():
        with open(doc, encoding='utf-8') as f:
            text = f.read()
        for finding in findings(text, os.path.dirname(doc), build_dir, options, names):
            print(f'{os.path.relpath(doc, ROOT)}: {finding}')
            failed += 1
    return 1 if failed else 0


CASES = [
    ('`scripts/test` and `src/ui/README.md`', 0),
    ('`scripts/nothing-here`', 1),
    ('a folder: `platform/livekit/npm`, `tests/layering`.', 0),
    ('placeholders: `"mx/<layer>/<file>.h"`, `PREFIX/bin/tovren`, `$XDG_DATA_HOME/tovren/drafts/`, `~/.local`', 0),
    ('words that are no paths: `m.mentions`, `#room:server`, `input`', 0),
    ('[guide](docs/guide/README.md) and ![picture](docs/window.png)', 0),
    ('[gone](docs/no-such-page.md)', 1),
    ('[web](https://matrix.org) and [here](#layout)', 0),
    ('```sh\nscripts/run --demo    # open the demo\n```\n', 0),
    ('```sh\nscripts/run --no-such-option\nscripts/missing\n```\n', 2),
    ('`build/tovren --licenses`', 0),
    ('`build/tovren --frobnicate`', 1),
    ('```sh\ngdbus call --session \\\n  --method org.tovren.PushToTalk.Toggle\n```\n', 0),
    ('`TOVREN_LOG=tovren::ui=debug`', 0),
    ('`TOVREN_NO_SUCH_SWITCH=1`', 1),
]


if __name__ == '__main__':
    if sys.argv[1:] == ['--self-test']:
        sys.exit(self_test(findings, CASES))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ROOT = os.path.abspath(sys.argv[1])
    sys.exit(check_tree(os.path.abspath(sys.argv[2])))
