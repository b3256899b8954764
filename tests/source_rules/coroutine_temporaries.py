#!/usr/bin/env python3
"""Finds lambdas that capture by value inside a co_await expression.

g++ 12 destroys such a temporary once too often when the coroutine resumes (the refresh loop's page
comparison released the shown message list twice: heap damage that crashed the window at random).
The sound form names the future or the lambda first and awaits the name:

    QFuture<void> job = QtConcurrent::run([list] { ... });
    co_await job;

  coroutine_temporaries.py SOURCE_DIR    check the tree; one line per finding (file:line), exit 1
  coroutine_temporaries.py --self-test   check the rule against a table of cases
"""
import os
import re
import sys
from rule_script import main

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc')
FOLDERS = ('src', 'platform', 'tests', 'bench')
CO_AWAIT = re.compile(r'\bco_await\b')
# A lambda introducer followed by its parameters, body or specifier.
LAMBDA = re.compile(r'\[([^\[\]]*)\]\s*(?=\(|\{|mutable\b|->)')


def strip_comments(text):
    """The text with comments blanked (lines kept) so that examples in comments are not findings."""
    def blank(match):
        return re.sub(r'[^\n]', ' ', match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/', blank, text, flags=re.S)


def awaited_expression(text, start):
    """The text from `start` to the end of the co_await's operand (`;` or an unmatched closer)."""
    depth = 0
    end = start
    while end < len(text):
        c = text[end]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth < 0:
                break
        elif c == ';' and depth == 0:
            break
        end += 1
    return text[start:end]


def captures_by_value(capture_list):
    captures = [c.strip() for c in capture_list.split(',') if c.strip()]
    return any(c not in ('&', 'this', '*this') and not c.startswith('&') for c in captures)


def findings(text):
    text = strip_comments(text)
    for match in CO_AWAIT.finditer(text):
        expression = awaited_expression(text, match.end())
        for lam in LAMBDA.finditer(expression):
            if captures_by_value(lam.group(1)):
                yield text.count('\n', 0, match.start()) + 1
                break


def check_tree(top):
    found = 0
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = sorted(d for d in dirs if d not in ('node_modules', '.git'))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for line in findings(f.read()):
                        print(f'{os.path.relpath(path, top)}:{line}: a lambda capturing by value inside '
                              'co_await: name the future or the lambda first')
                        found += 1
    return 1 if found else 0


CASES = [
    # (source, findings expected)
    ('co_await QtConcurrent::run([&round, shown = messages] { f(round, shown); });', 1),
    ('co_await QtConcurrent::run([list]() { return g(list); });', 1),
    ('co_return co_await run_task(rt, "x", [client, text]() mutable { return h(client, text); });', 1),
    ('co_await run(\n  [=] { return k(); });', 1),
    ('co_await QtConcurrent::run([&] { f(); });', 0),
    ('co_await QtConcurrent::run([&a, &b, this] { f(a, b); });', 0),
    ('QFuture<void> job = QtConcurrent::run([list] { g(list); });\nco_await job;', 0),
    ('co_await run_task(rt, "x", std::move(work));', 0),
    ('co_await values[index];', 0),
    ('// co_await QtConcurrent::run([list] { g(list); });', 0),
    ('/* co_await run([x] { }); */', 0),
    ('co_await f(); auto later = [x] { return x; };', 0),
]


if __name__ == '__main__':
    main(__doc__, findings, CASES, check_tree)
