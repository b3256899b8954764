"""What the source-rule scripts share: the C++ tokens they read, and the command line: a script gives
its rule (`findings`), its table of cases and its check of a tree; `--self-test` runs the rule on each case."""
import re
import sys


def cpp_tokens(punct):
    """C++ source as tokens (spaces, comments, raw and plain strings, characters, numbers, names), with
    `punct` the alternatives for punctuation, longest first."""
    return re.compile(r'''
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*")
  | (?P<chr>(?:u8|[uUL])?'(?:[^'\\\n]|\\.)+')
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<punct>''' + punct + r''')
''', re.S | re.X)


def self_test(findings, cases):
    failed = 0
    for source, expected in cases:
        got = len(list(findings(source)))
        if got != expected:
            print(f'rule case failed: expected {expected}, got {got}: {source!r}')
            failed += 1
    return 1 if failed else 0


def main(doc, findings, cases, check_tree):
    if len(sys.argv) == 2 and sys.argv[1] == '--self-test':
        sys.exit(self_test(findings, cases))
    if len(sys.argv) != 2:
        sys.exit(doc)
    sys.exit(check_tree(sys.argv[1]))
