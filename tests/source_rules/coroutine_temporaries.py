#!/usr/bin/env python3
"""Finds the shapes of co_await statement that g++ 12 compiles wrongly.

In a full expression that holds a co_await, g++ 12.2 destroys some temporaries twice when the
coroutine resumes: heap damage that crashes the program at random, often well after the statement
(turning the camera on without a camera freed the error of its failed start twice). The shapes, each
shown by a standalone reproducer under AddressSanitizer:

  - a conditional operator that yields an object with a destructor, whether its branches await
    (`Status s = c ? co_await f() : co_await g();`), it picks the awaited task
    (`co_await (c ? f() : g())`) or it is only part of the statement (`co_await f(c ? a + b : a)`);
  - an aggregate or a closure made in the statement: a lambda that captures by value, a braced
    temporary (`co_await f(Options{a, b})`, `co_await f({a, b})`), a braced initialiser that holds
    the await (`Outcome out{session, co_await f()};`);
  - an await in the condition of if or switch (`if (co_await synced(id))`): the coroutine's frame
    is let go wrongly when it ends (a crash on resuming its caller, or a leak).

Braces are looked up in the types the tree defines (an aggregate whose members' destructors do
nothing, such as an awaiter holding a pointer, is sound) and, for untyped braces, in the parameter
types of the called function; a type that cannot be told counts as an aggregate. Objects made by a
constructor or returned by a call (`co_await f(std::string(x), make_options())`), conditional
operators between two names or two literals, and awaits in an if's init-statement or declaration
are compiled correctly (coroutine_shapes.cpp holds each shape against the compiler). The sound
form names the value first, in a statement of its own, and awaits in a statement without it:

    auto job = QtConcurrent::run([list] { ... });       Status s = std::unexpected(...);
    co_await job;                                        if (c) s = co_await f(); else s = co_await g();

(A C++20 aggregate made with parentheses from one value, `Options(a)`, is taken for a copy.)

  coroutine_temporaries.py SOURCE_DIR    check the tree; one line per finding (file:line), exit 1
  coroutine_temporaries.py --self-test   check the rule against a table of cases
"""
import os
import re
import sys
from rule_script import cpp_tokens, main

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc')
FOLDERS = ('src', 'platform', 'tests', 'bench')
# The shapes this rule is held against, miscompiled on purpose.
OWN_SHAPES = os.path.join('tests', 'source_rules')

TOKEN = cpp_tokens(r'::|->\*?|\.\.\.|<<=?|[-+*/%&|^!=<>]=|&&|\|\||\+\+|--|.')

OPENERS = {'(': ')', '[': ']', '{': '}'}
CLOSERS = {')', ']', '}'}
CONTROL = {'if', 'while', 'for', 'switch', 'catch'}
BLOCK_AFTER = {')', ']', ';', '{', '}', ':', 'else', 'do', 'try', 'mutable', 'noexcept', 'const', 'override',
               'final', 'volatile', '&', '&&', 'STR'}
DECLARES_BLOCK = {'struct', 'class', 'union', 'enum', 'namespace'}

KEYWORDS = {'return', 'co_return', 'co_await', 'co_yield', 'else', 'new', 'delete', 'throw', 'case', 'sizeof',
            'alignof', 'decltype', 'typeid', 'not', 'and', 'or', 'goto', 'do', 'if', 'while', 'for', 'switch',
            'static_assert', 'using', 'typedef', 'template', 'typename', 'operator', 'requires', 'catch'}
FUNDAMENTAL = {'bool', 'char', 'char8_t', 'char16_t', 'char32_t', 'wchar_t', 'short', 'int', 'long', 'unsigned',
               'signed', 'float', 'double', 'size_t', 'ptrdiff_t', 'intptr_t', 'uintptr_t', 'nullptr_t', 'byte',
               'qint8', 'qint16', 'qint32', 'qint64', 'quint8', 'quint16', 'quint32', 'quint64', 'qreal',
               'qsizetype', 'uchar', 'uint', 'ulong', 'ushort'}
TRIVIAL_STD = {'coroutine_handle', 'string_view', 'span', 'duration', 'time_point', 'milliseconds', 'seconds',
               'microseconds', 'nanoseconds', 'minutes', 'hours', 'steady_clock', 'system_clock', 'atomic',
               'memory_order', 'errc', 'strong_ordering', 'weak_ordering', 'partial_ordering', 'nullopt_t'}
TRIVIAL_IF_ARGS = {'optional', 'pair', 'array', 'tuple', 'variant'}
QUALIFIERS = {'const', 'volatile', 'typename', 'struct', 'class', 'enum', 'mutable', 'constexpr', 'inline',
              'static', 'thread_local', 'explicit'}


def split_top(toks, sep=','):
    """Token lists split at top-level `sep` (outside brackets and angle brackets)."""
    parts, part, depth = [], [], 0
    for t in toks:
        if t in ('(', '[', '{', '<'):
            depth += 1
        elif t in (')', ']', '}', '>'):
            depth -= 1
        if t == sep and depth == 0:
            parts.append(part)
            part = []
        else:
            part.append(t)
    parts.append(part)
    return parts


class TypeIndex:
    """What the tree defines: its classes (aggregate or not, and whether their destructors do
    anything), enums, aliases, and the parameter types of its functions."""

    def __init__(self):
        self.classes = {}    # name -> list of (aggregate, member types, bases, has destructor)
        self.enums = set()
        self.aliases = {}    # name -> list of type token lists
        self.functions = {}  # name -> list of parameter type token lists
        self._trivial = {}

    def add(self, source):
        toks = source.toks
        text = source.text
        for i, t in enumerate(toks):
            v = t.text
            if v == 'enum':
                j = i + 1
                while text(j) in ('class', 'struct') or text(j) == '[':
                    j += 1
                if toks[j].kind == 'name' if j < len(toks) else False:
                    self.enums.add(text(j))
            elif v in ('struct', 'class', 'union') and text(i - 1) not in ('enum', '<', ',', 'template') \
                    and i + 1 < len(toks) and toks[i + 1].kind == 'name':
                self.add_class(source, i)
            elif v == 'using' and i + 2 < len(toks) and toks[i + 1].kind == 'name' and text(i + 2) == '=':
                j = i + 3
                target = []
                while j < len(toks) and text(j) != ';':
                    target.append(text(j))
                    j += 1
                self.aliases.setdefault(text(i + 1), []).append(target)
            elif v == '(' and i > 0 and toks[i - 1].kind == 'name' and text(i - 1) not in KEYWORDS:
                self.add_function(source, i)

    def add_class(self, source, i):
        text = source.text
        name = text(i + 1)
        j = i + 2
        bases = []
        while j < len(source.toks) and text(j) not in ('{', ';', '(', '=', ')', '>', ','):
            if text(j) == ':':
                k = j + 1
                base = []
                while k < len(source.toks) and text(k) != '{' and text(k) != ';':
                    base.append(text(k))
                    k += 1
                bases = [[t for t in b if t not in ('public', 'private', 'protected', 'virtual')]
                         for b in split_top(base)]
                j = k
                break
            j += 1
        if text(j) != '{' or source.match[j] is None:
            return
        body_end = source.match[j]
        aggregate = text(i) != 'class'
        has_destructor = False
        members = []
        statement = []
        k = j + 1
        while k < body_end:
            t = text(k)
            if t in OPENERS and source.match[k] is not None:
                close = source.match[k]
                if t == '{' and source.is_block(k):
                    statement = []  # a member function's body or a nested class
                    k = close + 1
                    if text(k) == ';':
                        k += 1
                    continue
                statement.extend(text(m) for m in range(k, close + 1))
                k = close + 1
                continue
            if t in ('public', 'private', 'protected') and text(k + 1) == ':':
                if t != 'public':
                    aggregate = False
                k += 2
                statement = []
                continue
            if t == ';':
                members.extend(self.member_types(statement, name))
                statement = []
                k += 1
                continue
            statement.append(t)
            k += 1
        # Constructors, destructors and virtual functions, wherever they are declared in the body.
        for m in range(j + 1, body_end):
            if source.parent[m] != j:
                continue
            if text(m) == name and text(m + 1) == '(' and text(m - 1) != '~' and text(m - 1) != '::':
                aggregate = False
            if text(m) == '~' and text(m + 1) == name:
                has_destructor = True
            if text(m) == 'virtual':
                aggregate = False
            if text(m) == 'using' and text(m + 2) == '::' and text(m + 3) == text(m + 1):
                aggregate = False  # inherited constructors
        self.classes.setdefault(name, []).append((aggregate, members, bases, has_destructor))

    @staticmethod
    def member_types(statement, owner):
        """The types of the data members one member declaration declares (none for functions)."""
        if not statement or statement[0] in ('static', 'friend', 'using', 'typedef', 'template', 'constexpr',
                                             'struct', 'class', 'enum', 'union', 'static_assert'):
            return []
        head, angle = [], 0
        for t in statement:
            if t == '<':
                angle += 1
            elif t == '>':
                angle -= 1
            elif angle == 0 and t in ('=', '{', ':', ','):
                break
            elif angle == 0 and t in ('(', '~', 'operator'):
                return []  # a member function, constructor or operator
            head.append(t)
        if len(head) < 2:
            return []
        return [head[:-1]]

    def add_function(self, source, i):
        text = source.text
        close = source.match[i]
        if close is None:
            return
        prev = source.toks[i - 2] if i >= 2 else None
        # A declaration follows a type; a constructor (a capitalised name) may start its statement.
        declares = prev is not None and (prev.kind == 'name' and prev.text not in KEYWORDS or
                                         prev.text in ('>', '*', '&', '&&', '::', '~') or
                                         prev.text in ('{', ';', '}', ':') and text(i - 1)[:1].isupper())
        if not declares:
            return
        after = text(close + 1)
        if after not in (';', '{', 'const', 'override', 'noexcept', '->', '=', 'final', ':', '&', '&&', 'volatile'):
            return
        inner = [text(m) for m in range(i + 1, close)]
        params = []
        for part in split_top(inner) if inner else []:
            if '=' in part:
                part = part[:part.index('=')]
            if not part or part == ['void']:
                continue
            if len(part) >= 2 and re.fullmatch(r'[A-Za-z_]\w*', part[-1]) and part[-2] not in ('::', 'const') \
                    and part[-1] not in FUNDAMENTAL:
                part = part[:-1]
            params.append(part)
        if inner and not params and inner != ['void']:
            return
        self.functions.setdefault(text(i - 1), []).append(params)

    # Classification of a type written as tokens.
    @staticmethod
    def core(type_toks):
        toks = [t for t in type_toks if t not in QUALIFIERS]
        while toks and toks[-1] in ('&', '&&', '...'):
            toks = toks[:-1]
        return toks

    @staticmethod
    def head(toks):
        """(namespace path, name, template arguments) of a type."""
        args = []
        if '<' in toks:
            lt = toks.index('<')
            args = split_top(toks[lt + 1:-1] if toks and toks[-1] == '>' else toks[lt + 1:])
            toks = toks[:lt]
        names = [t for t in toks if t != '::']
        if not names:
            return [], '', args
        return names[:-1], names[-1], args

    def made_by_aggregate_init(self, type_toks, seen=None):
        """Whether braces for this type make an aggregate whose destructor does something (the
        miscompiled case); True for what cannot be told."""
        toks = self.core(type_toks)
        if not toks:
            return True
        if toks[-1] == '*' or toks[-1] == ']':
            return False
        path, name, args = self.head(toks)
        if name in FUNDAMENTAL or re.fullmatch(r'u?int\d+_t', name):
            return False
        if path[:1] == ['std']:
            if name == 'array':
                return not self.trivially_destructible(args[0]) if args else True
            return False  # the standard library's class types have constructors
        if re.fullmatch(r'Q[A-Z]\w*', name) or path[:1] in (['Qt'], ['nlohmann']) or name == 'json':
            return False
        seen = seen or set()
        if name in seen:
            return True
        seen = seen | {name}
        # Each thing the name stands for somewhere in the tree (namespaces are not told apart).
        meanings = [False] if name in self.enums else []
        meanings += [self.made_by_aggregate_init(a, seen) for a in self.aliases.get(name, [])]
        meanings += [entry[0] and not self.class_trivially_destructible(name, entry) for entry in self.classes.get(name, [])]
        return not meanings or any(meanings)

    def class_trivially_destructible(self, name, entry):
        _, members, bases, has_destructor = entry
        if has_destructor:
            return False
        return all(self.trivially_destructible(m) for m in members) and all(self.trivially_destructible(b) for b in bases)

    def trivially_destructible(self, type_toks, seen=None):
        toks = [t for t in type_toks if t not in QUALIFIERS]
        if not toks:
            return False
        if toks[-1] in ('*', '&', '&&'):
            return True
        path, name, args = self.head(toks)
        if name in FUNDAMENTAL or re.fullmatch(r'u?int\d+_t', name):
            return True
        if path[:1] == ['std']:
            if name in TRIVIAL_STD:
                return True
            if name in TRIVIAL_IF_ARGS:
                return all(self.trivially_destructible(a, seen) for a in args if a and a[0] not in ('NUM',))
            return False
        seen = seen or set()
        if name in seen:
            return False
        seen = seen | {name}
        if name not in self._trivial:
            self._trivial[name] = False  # while it is worked out (a type that holds itself is not trivial)
            meanings = [True] if name in self.enums else []
            meanings += [self.trivially_destructible(a, seen) for a in self.aliases.get(name, [])]
            meanings += [self.class_trivially_destructible(name, e) for e in self.classes.get(name, [])]
            self._trivial[name] = bool(meanings) and all(meanings)
        return self._trivial[name]

    def argument_made_by_aggregate_init(self, callee, position):
        """Whether `{...}` as argument `position` of a call of `callee` makes an aggregate whose
        destructor does something, by the parameter types the tree declares for that name."""
        overloads = [params for params in self.functions.get(callee, []) if position < len(params)]
        if not overloads:
            return True
        return any(self.made_by_aggregate_init(params[position]) for params in overloads)


class Tok:
    __slots__ = ('kind', 'text', 'line')

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def tokens(text):
    """The tokens of a source without comments and preprocessor lines; literals keep only their kind."""
    text = re.sub(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.M)
    out = []
    line = 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup != 'delim' else 'raw'
        value = m.group(0)
        if kind in ('str', 'raw'):
            out.append(Tok('lit', 'STR', line))
        elif kind in ('chr', 'num'):
            out.append(Tok('lit', 'NUM', line))
        elif kind == 'name':
            out.append(Tok('name', value, line))
        elif kind == 'punct':
            out.append(Tok('punct', value, line))
        line += value.count('\n')
    return out


class Source:
    def __init__(self, text):
        self.toks = tokens(text)
        n = len(self.toks)
        self.match = [None] * n    # an opener's closer and a closer's opener
        self.parent = [None] * n   # the innermost group around each token
        self.block = {}            # for each '{': True for a block, False for an initialiser
        stack = []
        for i, t in enumerate(self.toks):
            self.parent[i] = stack[-1] if stack else None
            if t.text in OPENERS:
                if t.text == '{':
                    self.block[i] = self.opens_block(i, stack[-1] if stack else None)
                stack.append(i)
            elif t.text in CLOSERS and stack:
                j = stack.pop()
                self.match[i], self.match[j] = j, i
                self.parent[i] = self.parent[j]

    def text(self, i):
        return self.toks[i].text if 0 <= i < len(self.toks) else ''

    def opens_block(self, i, outer):
        """Whether the '{' at i opens a compound statement (a function, lambda or class body) rather
        than a braced initialiser."""
        prev = self.text(i - 1)
        if i == 0:
            return True
        if prev == '{':
            return self.block.get(outer, True)
        if prev in BLOCK_AFTER:
            return True
        if self.toks[i - 1].kind == 'name' or prev == '>':
            # A trailing return type (`-> Task<T> {`) or a class, enum or namespace head.
            j, angle = i - 1, 0
            while j >= 0:
                t = self.text(j)
                if t == '>':
                    angle += 1
                elif t == '<':
                    angle -= 1
                elif t == '->' and angle == 0:
                    return True
                elif t in (';', '{', '}', '=', '(', ')', 'return', 'co_return') and angle <= 0:
                    break
                elif t in DECLARES_BLOCK:
                    return True
                j -= 1
            return False
        return False

    def is_block(self, i):
        return self.text(i) == '{' and self.block.get(i, True)

    def container(self, i):
        """The group whose statements hold token i: a block, a control header, or the file (None)."""
        p = self.parent[i]
        while p is not None:
            if self.is_block(p):
                return p
            if self.text(p) == '(' and self.text(p - 1) in CONTROL:
                return p
            p = self.parent[p]
        return None

    def statement(self, i):
        """The token range [start, end) of the full expression or declaration that holds token i."""
        c = self.container(i)
        lo = c + 1 if c is not None else 0
        hi = self.match[c] if c is not None and self.match[c] is not None else len(self.toks)
        # The container's own element that holds i.
        top = i
        while self.parent[top] != c:
            top = self.parent[top]
        start = lo
        j = lo
        questions = 0  # conditional operators whose ':' is still to come
        while j < top:
            t = self.text(j)
            if t in OPENERS and self.match[j] is not None:
                close = self.match[j]
                if close >= top:
                    break
                if (self.is_block(j) and not self.lambda_body(j)) or (t == '(' and self.text(j - 1) in CONTROL):
                    start, questions = close + 1, 0
                j = close + 1
                continue
            if t == '?':
                questions += 1
            elif t == ':' and questions:
                questions -= 1
            elif t in (';', ':', 'else', 'do', 'try'):
                start, questions = j + 1, 0
            j += 1
        end = top
        while end < hi:
            t = self.text(end)
            if t in OPENERS and self.match[end] is not None:
                if self.is_block(end) and end > top and not self.lambda_body(end):
                    break
                end = self.match[end] + 1
                continue
            if t == ';':
                break
            end += 1
        return start, end

    def awaits_in_condition(self, i):
        """Whether the co_await at i is in the condition of an if or switch that is an expression:
        not after an init-statement, nor in a declaration (`if (auto r = co_await f(); !r)` and
        `if (Status r = co_await f())` are sound)."""
        c = self.container(i)
        if c is None or self.text(c) != '(' or self.text(c - 1) not in ('if', 'switch'):
            return False
        header = [m for m in range(c + 1, i) if self.parent[m] == c]
        if any(self.text(m) == ';' for m in header):
            return False
        for m in header:
            if self.text(m) == '=' and self.toks[m - 1].kind == 'name' and m - 2 > c and \
                    (self.toks[m - 2].kind == 'name' or self.text(m - 2) in ('>', '*', '&', '&&')):
                return False
        return True

    def lambda_body(self, i):
        """Whether the block '{' at i is the body of a lambda written inside an expression."""
        j = i - 1
        if self.text(j) in ('mutable', 'noexcept'):
            j -= 1
        if self.text(j) == ']':
            return True
        if self.text(j) == ')' and self.match[j] is not None:
            k = self.match[j] - 1
            return self.text(k) == ']'
        if self.toks[j].kind == 'name' or self.text(j) == '>':
            k = j
            while k >= 0 and self.text(k) != '->':
                if self.text(k) in (';', '{', '}'):
                    return False
                k -= 1
            k -= 1
            if self.text(k) in ('mutable', 'noexcept'):
                k -= 1
            if self.text(k) == ')' and self.match[k] is not None:
                return self.text(self.match[k] - 1) == ']'
            return self.text(k) == ']'
        return False

    def type_before(self, j):
        """The qualified name (with template arguments) that ends just before token j, and its start."""
        k = j - 1
        while k >= 0:
            t = self.text(k)
            if t == '>':
                depth = 0
                while k >= 0:
                    if self.text(k) == '>':
                        depth += 1
                    elif self.text(k) == '<':
                        depth -= 1
                        if depth == 0:
                            break
                    k -= 1
                k -= 1
                continue
            if self.toks[k].kind == 'name' and t not in KEYWORDS:
                k -= 1
                if self.text(k) == '::':
                    k -= 1
                    continue
                break
            if t == '::':
                k -= 1
                continue
            break
        return [self.text(m) for m in range(k + 1, j)], k + 1

    def aggregate_braces(self, j):
        """Whether the braced initialiser at j makes an aggregate whose destructor does something
        (True when the type cannot be told)."""
        prev = self.text(j - 1)
        if prev in ('(', ','):
            p = self.parent[j]
            if p is None or self.text(p) != '(' or self.toks[p - 1].kind != 'name':
                return True
            position = sum(1 for m in range(p + 1, j) if self.parent[m] == p and self.text(m) == ',')
            return self.index.argument_made_by_aggregate_init(self.text(p - 1), position)
        chain, start = self.type_before(j)
        if not chain:
            return True
        before = self.toks[start - 1] if start > 0 else None
        if before is not None and (before.kind == 'name' and before.text not in KEYWORDS or
                                   before.text in ('>', '*', '&', '&&')) and len(chain) == 1:
            chain, start = self.type_before(start)  # a declaration: `Type name{...}`
        if not chain or chain == ['auto']:
            return True
        return self.index.made_by_aggregate_init(chain)

    def paren_aggregate(self, j):
        """Whether `Name(a, b...)` at j makes an aggregate whose destructor does something (C++20's
        aggregate initialisation with parentheses). With one argument it may be a copy, and is
        taken as one."""
        arguments = sum(1 for m in range(j + 1, self.match[j] or j) if self.parent[m] == j and self.text(m) == ',')
        if arguments == 0:
            return False
        chain, _ = self.type_before(j)
        _, name, _ = self.index.head(chain)
        if name not in self.index.classes or name in self.index.functions:
            return False
        return self.index.made_by_aggregate_init(chain)

    def is_lambda_introducer(self, i):
        if self.text(i) != '[' or self.match[i] is None or self.text(i + 1) == '[' or self.text(i - 1) == '[':
            return False
        prev = self.toks[i - 1] if i > 0 else None
        if prev is not None and (prev.kind in ('name', 'lit') and prev.text not in ('return', 'co_return', 'co_await', 'co_yield')
                                 or prev.text in (')', ']', 'operator')):
            return False
        after = self.text(self.match[i] + 1)
        return after in ('(', '{', 'mutable', '->', '<')

    def captures_by_value(self, i):
        captures, part, depth = [], [], 0
        for j in range(i + 1, self.match[i]):
            t = self.text(j)
            if t in OPENERS:
                depth += 1
            elif t in CLOSERS:
                depth -= 1
            if t == ',' and depth == 0:
                captures.append(part)
                part = []
            else:
                part.append(t)
        captures.append(part)
        for c in captures:
            if not c or c == ['&'] or c == ['this'] or c[0] == '&':
                continue
            return True
        return False

    def branch(self, j, stop_at_colon):
        """The tokens of a conditional operator's branch from j, and the index just past it."""
        out, depth = [], 0
        while j < len(self.toks):
            t = self.text(j)
            if t in OPENERS and self.match[j] is not None:
                out.extend(self.text(k) for k in range(j, self.match[j] + 1))
                j = self.match[j] + 1
                continue
            if t == '?':
                depth += 1
            elif t == ':' and depth > 0:
                depth -= 1
            elif t == ':' and stop_at_colon:
                return out, j
            elif t in (',', ';', ')', ']', '}', '=', '+=', '-=', '|=', '&=', ':', '?') or t in CLOSERS:
                return out, j
            out.append(t)
            j += 1
        return out, j

    @staticmethod
    def plain(branch):
        """A branch that makes no object: a literal, or a name (an lvalue, whose pick copies nothing)."""
        if len(branch) == 1 and branch[0] in ('STR', 'NUM', 'true', 'false'):
            return branch[0]
        names = [t for t in branch if t not in ('*', '&')]
        if names and all(t in ('::', '.', '->') or re.fullmatch(r'[A-Za-z_]\w*', t) for t in names) and \
                not any(t in ('co_await', 'nullptr', 'new') for t in names):
            return 'name'
        return None

    def hazards(self, start, end):
        """(token index, reason) for each miscompiled construct in the statement [start, end)."""
        j = start
        while j < end:
            t = self.text(j)
            if t == '{' and self.is_block(j):
                j = self.match[j] + 1 if self.match[j] is not None else j + 1
                continue
            if self.is_lambda_introducer(j):
                if self.captures_by_value(j):
                    yield j, 'a lambda capturing by value in a statement that awaits'
                j = self.match[j] + 1
                continue
            if t == '{' and not self.is_block(j):
                if self.aggregate_braces(j):
                    yield j, 'an aggregate with a destructor made by braces in a statement that awaits'
                j = self.match[j] + 1 if self.match[j] is not None else j + 1
                continue
            if t == '(' and j > start and self.toks[j - 1].kind == 'name' and self.text(j - 2) not in ('.', '->') \
                    and self.paren_aggregate(j):
                yield j, 'an aggregate with a destructor made by parentheses in a statement that awaits'
            if t == '?':
                first, colon = self.branch(j + 1, True)
                second, after = self.branch(colon + 1, False)
                kinds = (self.plain(first), self.plain(second))
                if kinds[0] is None or kinds[0] != kinds[1]:
                    yield j, 'a conditional operator in a statement that awaits'
                    j = after
                    continue
            j += 1


def findings(text, index=None, source=None):
    """The line of each miscompiled construct in a statement that awaits (each construct once).
    Types are looked up in `index` (by default, what the text itself defines)."""
    source = source or Source(text)
    if index is None:
        index = TypeIndex()
        index.add(source)
    source.index = index
    seen = set()
    for i, t in enumerate(source.toks):
        if t.text != 'co_await':
            continue
        if source.awaits_in_condition(i):
            yield t.line, 'an await in the condition of ' + source.text(source.container(i) - 1)
            continue
        start, end = source.statement(i)
        for j, reason in source.hazards(start, end):
            if j not in seen:
                seen.add(j)
                yield source.toks[j].line, reason


def check_tree(top):
    sources = []
    index = TypeIndex()
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = sorted(d for d in dirs if d not in ('node_modules', '.git'))
            if os.path.relpath(base, top) == OWN_SHAPES:
                continue
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    source = Source(f.read())
                index.add(source)
                sources.append((path, source))
    found = 0
    for path, source in sources:
        if not any(t.text == 'co_await' for t in source.toks):
            continue
        for line, reason in findings(None, index, source):
            print(f'{os.path.relpath(path, top)}:{line}: {reason}, which g++ 12 compiles wrongly: '
                  'name the value (or the awaited result) in a statement of its own')
            found += 1
    return 1 if found else 0


CASES = [
    # (source, findings expected)
    # Lambdas that capture by value, inside the awaited call or anywhere in the statement.
    ('co_await QtConcurrent::run([&round, shown = messages] { f(round, shown); });', 1),
    ('co_await QtConcurrent::run([list]() { return g(list); });', 1),
    ('co_return co_await run_task(rt, "x", [client, text]() mutable { return h(client, text); });', 1),
    ('co_await run(\n  [=] { return k(); });', 1),
    ('Status r = co_await f_fn([t = Tracked{}] { return t.magic; });', 1),
    ('Status r = co_await [t]() { return f_fail(); }();', 1),
    ('Status r = pass(std::move(fn), co_await f([t] { return t; }));', 1),
    ('Status r = pass([t] { return t; }, co_await f());', 1),
    ('co_await QtConcurrent::run([*this] { f(); });', 1),
    ('co_await QtConcurrent::run([&] { f(); });', 0),
    ('co_await QtConcurrent::run([&a, &b, this] { f(a, b); });', 0),
    ('co_await f([]() -> int { return 1; });', 0),
    ('QFuture<void> job = QtConcurrent::run([list] { g(list); });\nco_await job;', 0),
    ('co_await run_task(rt, "x", std::move(work));', 0),
    ('co_await values[index];', 0),
    ('co_await f(values[index], map[key]);', 0),
    ('// co_await QtConcurrent::run([list] { g(list); });', 0),
    ('/* co_await run([x] { }); */', 0),
    ('co_await f(); auto later = [x] { return x; };', 0),
    ('auto text = "co_await f([x] { });";', 0),
    # Conditional operators.
    ('Status r = c ? co_await f_fail() : co_await f_ok();', 1),
    ('Status r = c ? co_await f() : Status(std::unexpected(e));', 1),
    ('Status r = co_await (c ? f_fail() : f_ok());', 1),
    ('Status r = co_await f_str(c ? a + "x" : a + "y");', 1),
    ('Status r = co_await f_ptr(c ? p : nullptr);', 1),
    ('std::string r = (c ? a + "x" : a) + (co_await g_str());', 1),
    ('auto r = co_await f(a ? b : c ? d() : e);', 1),
    ('co_await QCoro::sleepFor(in_call ? in_call_cycle : idle_cycle);', 0),
    ('auto answer = co_await client->call(request(room_id, newer ? "f" : "b", page));', 0),
    ('co_await f(c ? 1 : 2, d ? state.x : other->y);', 0),
    ('auto t = c ? f_fail() : f_ok();\nStatus r = co_await std::move(t);', 0),
    ('int r = (co_await f()) ? 1 : 2;', 0),
    ('if (c) co_await f();\nauto s = c ? a + b : a;', 0),
    # Braced temporaries and braced initialisers.
    ('Status r = co_await f_agg(Agg{a, a});', 1),
    ('Status r = co_await f_agg(Agg{.a = a, .b = a});', 1),
    ('Status r = co_await f_agg({a, a});', 1),
    ('if (Status r = co_await f_agg(Agg{a, a}); !r) {\n  co_return;\n}', 1),
    ('Status r = co_await f_str(pick_name(ns::Agg<int>{a, a}));', 1),
    ('Status r = pass_agg(Agg{a, a}, co_await f());', 1),
    ('Outcome o{std::make_shared<int>(1), 0, co_await f()};', 1),
    ('co_return Outcome<Status>{std::move(session), 0, co_await f()};', 1),
    ('auto o = std::make_shared<Outcome>(Outcome{nullptr, 0,\n    co_await f()});', 1),
    ('StoreOpening opening{dir, *url, user};\nauto opened = co_await open_store(runtime, opening);', 0),
    ('struct Agg { std::string a; std::string b; };\nQCoro::Task<void> w() { co_await f(Agg(a, b)); }', 1),
    ('struct Agg { std::string a; std::string b; };\nQCoro::Task<void> w() { co_await f(Agg(std::move(x)), g(a, b)); }', 0),
    ('struct Ctor { Ctor(std::string a, int b); };\nQCoro::Task<void> w() { co_await f(Ctor(a, 1)); }', 0),
    # An await in the condition of if or switch (g++ 12 lets the coroutine's frame go wrongly).
    ('if (co_await room_synced(client, id)) co_return id;', 1),
    ('if (!co_await client->sync_once(quick)) co_return std::nullopt;', 1),
    ('if ((co_await f()).has_value()) {\n  g();\n}', 1),
    ('switch (co_await next_kind()) {\n  case Kind::A: break;\n}', 1),
    ('if (auto r = co_await f(); !r) co_return;', 0),
    ('if (int k = 1; co_await g() == k) co_return;', 0),
    ('if (Status r = co_await f()) co_return;', 0),
    ('bool synced = co_await room_synced(client, id);\nif (synced) co_return id;', 0),
    ('while (!co_await f()) co_await QCoro::sleepFor(step);', 0),
    ('if (c) co_await f();\nif (d) {\n  co_await g();\n}', 0),
    # Braces are looked up in what the tree defines: only an aggregate whose destructor does
    # something is made wrongly; a constructor's braces and a trivial aggregate are sound.
    ('struct Options {\n  std::string a;\n  int b = 0;\n};\nQCoro::Task<void> w() { co_await f(Options{a, 1}); }', 1),
    ('struct Inner { std::string s; };\nstruct Outer { Inner i; int k; };\nQCoro::Task<void> w() { co_await f(Outer{i, 1}); }', 1),
    ('struct Opened { std::shared_ptr<Stream> stream; };\nQCoro::Task<void> w() { auto o = co_await f(Opened{s}); }', 1),
    ('template <class T>\nstruct Outcome { Handle h; T value; };\nQCoro::Task<void> w() { co_await f(Outcome<int>{h, 1}); }', 1),
    ('enum class Mode { A };\nstruct Mode { std::string s; };\nQCoro::Task<void> w() { co_await f(Mode{s}); }', 1),
    ('struct Suspended {\n  News* news;\n  bool await_ready() const noexcept { return false; }\n};\n'
     'QCoro::Task<void> w() { co_await Suspended{news.get()}; }', 0),
    ('struct Span { const char* p; std::size_t n; Kind kind; };\nenum class Kind { A };\n'
     'QCoro::Task<void> w() { co_await f(Span{p, 1, Kind::A}); }', 0),
    ('struct Options {\n  explicit Options(std::string a) : a_(std::move(a)) {}\n  std::string a_;\n};\n'
     'QCoro::Task<void> w() { co_await f(Options{a}); }', 0),
    ('struct Named : Base { using Base::Base; };\nQCoro::Task<void> w() { co_await f(Named{a}); }', 0),
    ('QCoro::Task<void> w() { co_await f(std::pair{a, b}, std::string{x}, QString{}); }', 0),
    # Braces for a parameter: the type is the one the called function declares.
    ('QCoro::Task<Status> redact(std::string room, std::string reason);\nQCoro::Task<void> w() { co_await redact(room, {}); }', 0),
    ('Request membership(const std::string& room, const char* action, const std::string& reason);\n'
     'QCoro::Task<void> w() { co_return to_status(co_await call(membership(room, "invite", {}))); }', 0),
    ('struct Options { std::string a; };\nQCoro::Task<Status> open(int rt, const Options& o);\n'
     'QCoro::Task<void> w() { co_await open(1, {}); }', 1),
    ('QCoro::Task<void> w() { co_await nowhere(1, {}); }', 1),
    ('Agg x = {a, co_await f()};', 1),
    ('Status r = co_await f();\nco_return Outcome{std::move(p), 0, std::move(r)};', 0),
    ('Status r = co_await f_arg(Tracked(), std::string(x), make_agg(a));', 0),
    ('if (!x) {\n  co_await f();\n}\nauto v = Agg{a, b};', 0),
    ('while (running) {\n  co_await step();\n}', 0),
    ('auto go = [](std::string a) -> QCoro::Task<Status> {\n  Status r = co_await f(a);\n  co_return r;\n};', 0),
    ('auto go = [](Agg a) -> QCoro::Task<Status> {\n  co_return co_await f(Agg{a});\n};', 1),
    ('QCoro::Task<Status> run(Options o) {\n  if (o.x) co_return Status{};\n  co_await f(o);\n  co_return Status{};\n}', 0),
    ('struct S : Base {\n  QCoro::Task<void> go() { co_await f(); }\n};', 0),
    ('namespace a {\nQCoro::Task<void> go() {\n  for (auto& x : xs) co_await f(x);\n}\n}', 0),
    ('switch (k) {\n  case Kind::A: co_await f(); break;\n  default: co_await g();\n}', 0),
]


if __name__ == '__main__':
    main(__doc__, findings, CASES, check_tree)
