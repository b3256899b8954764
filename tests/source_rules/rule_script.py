"""The command line the source-rule scripts share: a script gives its rule (`findings`), its table
of cases and its check of a tree; `--self-test` runs the rule on each case."""
import sys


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
