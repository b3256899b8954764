#!/usr/bin/env python3
"""Usage: file_namespaces.py SOURCE_DIR FOLDER... | --self-test

The test programs compile their files in batches, one file after another in one translation unit.
Two files' anonymous namespaces in the same enclosing namespace are then one namespace: helpers of
the same name merge into one overload set, and a test can quietly call another file's helper. So in
each .cpp file of the given folders (relative to SOURCE_DIR, not their subfolders) everything lies in
a namespace named after the file (`namespace tovren::ui::lists_test {` in lists_test.cpp), where no
other file's names can reach. Outside it a file may only open and close named namespaces, use the
preprocessor, specialise a template (`template <>`, which must stay where its primary is) and
register with Qt at global scope (Q_DECLARE_METATYPE, Q_IMPORT_PLUGIN, Q_IMPORT_QML_PLUGIN). A file
beside its own header (x.cpp with x.h) defines what that header declares, which every user sees
anyway: it may define in named namespaces, but its anonymous namespace too lies in its file's.
A macro a file defines it undefines again before its end, or it would reach the next file."""
import os
import re
import sys

from rule_script import cpp_tokens, self_test

TOKEN = cpp_tokens(r'::|.')
PREPROCESSOR = re.compile(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.M)
DEFINE = re.compile(r'^[ \t]*#[ \t]*define[ \t]+(\w+)', re.M)
UNDEF = re.compile(r'^[ \t]*#[ \t]*undef[ \t]+(\w+)', re.M)
QT_REGISTRATIONS = {'Q_DECLARE_METATYPE', 'Q_IMPORT_PLUGIN', 'Q_IMPORT_QML_PLUGIN'}
OPENERS = ('(', '[', '{')


def tokens(text):
    """(text, line) of each token, without comments and preprocessor lines."""
    text = PREPROCESSOR.sub(lambda m: '\n' * m.group(0).count('\n'), text)
    out, line = [], 1
    for m in TOKEN.finditer(text):
        if m.lastgroup not in ('space', 'comment'):
            out.append((m.group(0), line))
        line += m.group(0).count('\n')
    return out


def skip_balanced(toks, i):
    """The index past the bracket that closes the one at i."""
    depth = 0
    while i < len(toks):
        if toks[i][0] in OPENERS:
            depth += 1
        elif toks[i][0] in (')', ']', '}'):
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def findings(source, stem='this_test', own_header=False):
    toks = tokens(source)
    stack = []  # per open namespace: its names (empty for an anonymous one)
    i, at_start = 0, True  # at_start: the token begins a declaration
    while i < len(toks):
        text, line = toks[i]
        inside = any(stem in names for names in stack)
        if text == 'namespace' and i + 1 < len(toks) and (toks[i + 1][0] == '{' or
                                                          re.match(r'\w', toks[i + 1][0])):
            j, names = i + 1, []
            while j < len(toks) and toks[j][0] not in ('{', '=', ';'):
                if toks[j][0] not in ('::', 'inline'):
                    names.append(toks[j][0])
                j += 1
            if j < len(toks) and toks[j][0] == '{':
                if not names and not inside:
                    yield f'{line}: an anonymous namespace outside namespace {stem}'
                stack.append(names)
                i, at_start = j + 1, True
                continue
        if text == '}' and stack:
            stack.pop()
            i, at_start = i + 1, True
            continue
        if text == ';':
            i, at_start = i + 1, True
            continue
        if at_start:
            allowed = inside or (own_header and stack)
            if text == 'template' and i + 2 < len(toks) and toks[i + 1][0] == '<' and toks[i + 2][0] == '>':
                allowed = True
            elif text in QT_REGISTRATIONS and not stack and i + 1 < len(toks) and toks[i + 1][0] == '(':
                i = skip_balanced(toks, i + 1)
                continue
            if not allowed:
                where = f'namespace {"::".join(stack[-1])}' if stack and stack[-1] else \
                    ('an anonymous namespace' if stack else 'global scope')
                yield f'{line}: `{text}` at {where}, outside namespace {stem}'
            at_start = False
        if text in ('{', '(', '['):
            i = skip_balanced(toks, i)
            if text == '{' and (i >= len(toks) or toks[i][0] != ';'):
                at_start = True  # a function's or namespace-level block's end
            continue
        i += 1
    undefined = set(UNDEF.findall(source))
    for m in DEFINE.finditer(source):
        if m.group(1) not in undefined:
            yield f'{source.count(chr(10), 0, m.start()) + 1}: macro {m.group(1)} is not undefined before the end'


def check_tree(top, folders):
    failed = 0
    for folder in folders:
        base = os.path.join(top, folder)
        for name in sorted(os.listdir(base)):
            if not name.endswith('.cpp'):
                continue
            stem = name[:-len('.cpp')]
            with open(os.path.join(base, name), encoding='utf-8') as f:
                source = f.read()
            own_header = os.path.exists(os.path.join(base, stem + '.h'))
            for finding in findings(source, stem, own_header):
                print(f'{folder}/{name}:{finding}')
                failed = 1
    return failed


CASES = [
    # (source, findings expected); the file is this_test.cpp.
    # Helpers and tests inside the file's namespace, however it is spelt and nested.
    ('namespace tovren::ui::this_test {\nnamespace {\nint room() { return 1; }\nTEST(A, B) { room(); }\n}  // namespace\n}', 0),
    ('namespace this_test {\nusing namespace tovren;\nTEST(A, B) {}\n}', 0),
    ('namespace tovren {\nnamespace ui {\nnamespace this_test {\nnamespace {\nstruct S { int f() { return 1; } };\n}\n}\n}\n}', 0),
    ('namespace tovren::ui::this_test {\nnamespace fs = std::filesystem;\nconst std::string id = "}";\n}', 0),
    # An anonymous namespace, a helper, a test or a using-directive outside it.
    ('namespace tovren::ui {\nnamespace {\nint room() { return 1; }\n}\n}', 2),
    ('namespace {\n}', 1),
    ('int room() { return 1; }\nnamespace this_test {\n}', 1),
    ('TEST(A, B) {}', 1),
    ('using namespace tovren;\nnamespace this_test {}', 1),
    ('namespace tovren::ui {\nnamespace fs = std::filesystem;\n}', 1),
    ('namespace tovren::ui {\nstatic int count = 0;\n}', 1),
    ('namespace other_test {\nint room();\n}', 1),
    ('namespace tovren::ui::this_test {\n}\nstruct Left { int x; };', 1),
    ('namespace tovren::ui::this_test {\n}\nnamespace {\nint a;\n}', 2),
    # Specialisations stay with their primary; Qt's registrations at global scope.
    ('template <>\nstruct std::hash<tovren::Id> {\n  size_t operator()(const tovren::Id&) const { return 0; }\n};\nnamespace this_test {}', 0),
    ('Q_DECLARE_METATYPE(tovren::Id)\nQ_IMPORT_QML_PLUGIN(TovrenPlugin)\nnamespace this_test {}', 0),
    ('namespace tovren {\nQ_DECLARE_METATYPE(Id)\n}', 1),
    ('template <typename T>\nT pick(T t) { return t; }', 1),
    # Macros undefined again before the end; comments, strings and preprocessor lines are no code.
    ('#define ROW(x) x\nnamespace this_test {}\n#undef ROW', 0),
    ('#define ROW(x) x\nnamespace this_test {}', 1),
    ('#include <gtest/gtest.h>\n// int helper();\n/* namespace { */\nnamespace this_test {\nconst char* s = R"(})";\n}', 0),
]
CASES_BESIDE_HEADER = [
    # A file beside its own header defines that header's names, but not an anonymous namespace of
    # its own outside its file's namespace.
    ('namespace tovren::ui::qtenv {\nvoid start() {}\n}', 0),
    ('namespace tovren::ui::qtenv {\nnamespace this_test {\nnamespace {\nint n;\n}\n}\nvoid start() {}\n}', 0),
    ('namespace tovren::ui::qtenv {\nnamespace {\nint n;\n}\n}', 1),
    ('int n;\nnamespace tovren::ui::qtenv {}', 1),
]


def main():
    if sys.argv[1:] == ['--self-test']:
        sys.exit(self_test(findings, CASES) | self_test(lambda s: findings(s, own_header=True), CASES_BESIDE_HEADER))
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(check_tree(sys.argv[1], sys.argv[2:]))


if __name__ == '__main__':
    main()
