"""Checks the test sources that share compile units (QS_UNITY_TESTS). In
one unit the anonymous namespaces of its sources are one namespace, so

- a file-local name (in an anonymous namespace, or static) that another
  source of the binary also has (file-local or not), or that a header of
  the tree they include declares, takes the place of the other for the
  sources after it, or overloads it, and no compiler says so;
- a TEST_F outside the anonymous namespace of its fixture makes a class of
  external linkage on a type of none, which gcc warns about for every test
  (-Wsubobject-linkage) once the source is not the unit's main file.

The headers are found as the compiler finds them: an include in quotes from
the including file's folder first, then from the include folders of the
binary's compile command in compile_commands.json, and through the headers
of the tree they include. Headers outside the tree (Qt, gtest, the standard
library) are not compared.

The sources are read by a parser of their own rather than by the compiler:
the compiler's account of one source's names (clang's AST, 1.25 GB and 17 s
for one test source against 10 s to parse it) or a second compile of every
source alone for its objects' symbols would cost the test stage more than
the build of the tests. The parser knows C++'s literals (with their
prefixes, raw, and numbers with separators) and takes a macro's call
without its semicolon, or a macro without arguments before a keyword, as
no part of the declaration after it. A macro that expands to a declaration
(other than the TEST macros) is not read.

The libraries' sources share units in the sanitizer trees (QS_UNITY_LIBS);
each library's list is checked the same way, in the plain tree.

Usage: CheckTestNames.py <folder of the units' source lists> <source root>
                         <the build's compile_commands.json>
(qs_tests writes one list for each test binary: its sources not ALONE;
qs_unity_library one for each library).
"""
import json
import os
import re
import shlex
import sys

IDENT = re.compile(r'[A-Za-z_]\w*')
MACROS = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'TYPED_TEST_P'}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
# Attributes, which may stand before the specifiers of a declaration.
ATTRIBUTE = re.compile(r'\[\[.*?\]\]\s*|__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)\s*|alignas\s*\([^)]*\)\s*')
# A number with its digit separators (1'000, 0x1'FF, 1.5e-3f): C++'s pp-number.
NUMBER = re.compile(r"\.?\d(?:[eEpP][+-]|'\w|[\w.])*")
RAW = re.compile(r'"([^()\\\s]{0,16})\(')
# The prefixes of a literal: u'/' is a literal, 1'000 a number, u8R"(...)" raw.
LITERAL_PREFIXES = {'u8', 'u', 'U', 'L'}
RAW_PREFIXES = {'R', 'u8R', 'uR', 'UR', 'LR'}
# Calls of macros that stand without a semicolon before a declaration
# (Q_DECLARE_METATYPE(Foo) namespace {), and macros without arguments before
# a keyword (QT_BEGIN_NAMESPACE namespace ...): they are no part of it.
MACRO_CALL = re.compile(r'[A-Z][A-Z0-9_]*\s*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)\s*')
MACRO_WORD = re.compile(
    r'[A-Z][A-Z0-9_]*\s+(?=(?:namespace|inline|static|extern|template|using|typedef|struct|class|'
    r'union|enum|constexpr|consteval|constinit|const|thread_local|auto|void|bool|char|int|long|'
    r'short|unsigned|signed|float|double)\b)')


def literal_end(src, i):
    """The end of the quoted literal that starts at i (its quote)."""
    n, q, j = len(src), src[i], i + 1
    while j < n and src[j] != q and src[j] != '\n':
        j += 2 if src[j] == '\\' else 1
    return min(j + 1, n)


def strip(src):
    """The source without comments, preprocessor lines and the insides of
    literals, its lines kept where they were."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            # To the end of its line, which a backslash continues.
            j = i
            while True:
                j = src.find('\n', j)
                if j < 0 or src[j - 1] != '\\':
                    break
                out.append('\n')
                j += 1
            i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * src.count('\n', i, j))
            i = j
        elif c == '#' and src[src.rfind('\n', 0, i) + 1:i].strip() == '':
            j = i
            while True:
                k = src.find('\n', j)
                if k < 0:
                    j = n
                    break
                if src[k - 1] != '\\':
                    j = k
                    break
                out.append('\n')
                j = k + 1
            i = j
        elif c.isalpha() or c == '_':
            word = IDENT.match(src, i).group()
            j = i + len(word)
            raw = RAW.match(src, j) if word in RAW_PREFIXES else None
            if raw:
                k = src.find(')' + raw.group(1) + '"', raw.end())
                k = n if k < 0 else k + len(raw.group(1)) + 2
                out.append('""' + '\n' * src.count('\n', i, k))
                i = k
            elif word in LITERAL_PREFIXES and j < n and src[j] in '"\'':
                out.append(src[j] * 2)
                i = literal_end(src, j)
            else:
                out.append(word)
                i = j
        elif c.isdigit() or (c == '.' and src[i + 1:i + 2].isdigit()):
            number = NUMBER.match(src, i).group()
            out.append(number.replace("'", ''))
            i += len(number)
        elif c in '"\'':
            out.append(c + c)
            i = literal_end(src, i)
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def declaration(stmt):
    """A statement at namespace scope in one line, without its attributes
    and the macros before it."""
    s = ATTRIBUTE.sub('', ' '.join(stmt.split()))
    while True:
        m = MACRO_CALL.match(s) or MACRO_WORD.match(s)
        if not m or m.end() == len(s) or m.group().split('(')[0].strip() in MACROS:
            return s
        s = s[m.end():]


def head_of(s):
    """A declaration up to its parameters or value: its specifiers, type and
    name."""
    depth = 0
    for k, ch in enumerate(s):
        if ch == '<':
            depth += 1
        elif ch == '>':
            depth -= 1
        elif depth <= 0 and ch in '(={[':
            return s[:k]
    return s


def top_parts(s):
    """A declaration split at its commas outside brackets (and outside
    angle brackets before a value): one part for each declarator."""
    parts, depth, angle, value, part = [], 0, 0, False, ''
    for ch in s:
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
        elif ch == '<' and not value:
            angle += 1
        elif ch == '>' and not value:
            angle -= 1
        elif ch == '=' and depth == 0 and angle <= 0:
            value = True
        elif ch == ',' and depth == 0 and angle <= 0:
            parts.append(part)
            part, value = '', False
            continue
        part += ch
    return parts + [part]


def names_of(s):
    """The names a namespace-scope declaration or definition gives."""
    if not s or s.startswith(('using namespace', 'namespace', 'friend', 'static_assert', 'extern "')):
        return []
    # A macro's call (Q_DECLARE_METATYPE(Foo);, TEST_F), or its start before
    # a lambda's body (INSTANTIATE_TEST_SUITE_P(..., [](...) {).
    if re.match(r'[A-Z][A-Z0-9_]*\s*\(', s):
        return []
    if s.startswith('template'):
        s = re.sub(r'^template\s*<.*?>\s*', '', s)
    m = re.match(r'using (\w+)\s*=', s)
    if m:
        return [m.group(1)]
    if s.startswith('using '):
        return []
    m = re.match(r'(?:(?:static|inline|constexpr|const|typedef|alignas\([^)]*\))\s+)*'
                 r'(?:struct|class|union|enum(?: class| struct)?) (\w+)', s)
    if m:
        return [m.group(1)]
    # A function or a variable: the last name before its parameters or value.
    first, *more = top_parts(s)
    head = head_of(first).rstrip()
    if re.search(r'\boperator\W*$', head):
        return []
    # A definition by its qualified name (void Box::add(...)) gives no name
    # here: its class or namespace declared it, and a call from outside
    # them does not find it.
    if re.search(r'::\s*~?\w+$', head):
        return []
    names = []
    # A declarator in parentheses: double (&values)[4], void (*call)(int).
    m = re.match(r'\(\s*[*&]+\s*(\w+)\s*\)', first[len(head):].lstrip())
    ids = IDENT.findall(head)
    if m:
        names.append(m.group(1))
    elif ids and ids[-1] not in KEYWORDS:
        names.append(ids[-1])
    # The declarators after the first: static int a = 1, b = 2;
    for part in more:
        m = re.match(r'\s*(?:[*&\s]*(\w+)\s*(?:[=({\[]|$)|\(\s*[*&]+\s*(\w+)\s*\))', part)
        if m:
            names.append(m.group(1) or m.group(2))
    return names


def enumerators(body):
    """The names an enumeration's body gives."""
    names, depth, part = [], 0, ''
    for ch in body + ',':
        depth += (ch in '([<') - (ch in ')]>')
        if ch == ',' and depth <= 0:
            m = IDENT.match(ATTRIBUTE.sub('', part.strip()))
            if m:
                names.append(m.group())
            part = ''
        else:
            part += ch
    return names


KEYWORDS = {'const', 'override', 'final', 'enum', 'struct', 'class', 'union', 'void', 'auto', 'int',
            'bool', 'char', 'long', 'short', 'unsigned', 'signed', 'float', 'double', 'typedef'}
_scanned = {}


def scan(path, local_only):
    """{name: line} of the names declared at namespace scope (local_only:
    those in an anonymous namespace or static, else all of them), [(fixture,
    line)] of the TEST_F-like tests outside every anonymous namespace."""
    key = (path, local_only)
    if key in _scanned:
        return _scanned[key]
    with open(path, encoding='utf-8', errors='replace') as f:
        src = strip(f.read())
    names, outside = {}, []
    # 'anon', 'ns' (named, or extern "C"), 'enum' (an unscoped one's body)
    # or 'x' (a class, function or initialiser)
    stack = []
    stmt, line, enum_line = '', 1, 1

    def record():
        s = declaration(stmt)
        anon = 'anon' in stack
        m = re.match(r'(\w+)\s*\(\s*(\w+)\s*,', s)
        if m and m.group(1) in MACROS:
            if not anon:
                outside.append((m.group(2), line))
            return
        # static among the specifiers, in whatever order they come.
        if local_only and not (anon or re.search(r'\bstatic\b', head_of(s))):
            return
        for n in names_of(s):
            names.setdefault(n, line)

    for ch in src:
        if ch == '\n':
            line += 1
        collecting = 'x' not in stack
        if ch == '{':
            if collecting and stack[-1:] != ['enum']:
                s = declaration(stmt)
                m = re.match(r'(?:inline )?namespace\s*([\w:]*)$', s)
                if m or re.match(r'extern ""$', s):
                    stack.append('anon' if m and not m.group(1) else 'ns')
                    stmt = ''
                    continue
                record()
                if re.match(r'(?:typedef )?enum(?! class\b| struct\b)\b', s):
                    stack.append('enum')
                    enum_line = line
                    stmt = ''
                    continue
            stack.append('x')
            stmt = ''
        elif ch == '}':
            if stack and stack.pop() == 'enum' and (not local_only or 'anon' in stack):
                for n in enumerators(stmt):
                    names.setdefault(n, enum_line)
            stmt = ''
        elif ch == ';':
            if collecting:
                record()
            stmt = ''
        elif collecting:
            stmt += ch
    _scanned[key] = names, outside
    return _scanned[key]


def include_folders(commands, binary):
    """(quote folders, bracket folders) of a test binary's compile command:
    -iquote, then -I, -isystem and -idirafter; None without a command."""
    for e in commands:
        args = shlex.split(e['command']) if 'command' in e else e['arguments']
        if not re.search(rf'(^|[/ ])CMakeFiles/{re.escape(binary)}\.dir/',
                         e.get('output', '') + ' ' + ' '.join(args)):
            continue
        quote, bracket = [], []
        for i, a in enumerate(args):
            for flag in ('-iquote', '-I', '-isystem', '-idirafter'):
                if a.startswith(flag):
                    folder = a[len(flag):] or (args[i + 1] if i + 1 < len(args) else '')
                    folder = os.path.normpath(os.path.join(e['directory'], folder))
                    (quote if flag == '-iquote' else bracket).append(folder)
                    break
        return quote, bracket
    return None


def tree_headers(root, path, folders, read):
    """The headers of the source root that path includes, directly or
    through other headers of the tree, added to read."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    quote, bracket = folders
    for kind, name in INCLUDE.findall(text):
        search = ([os.path.dirname(path)] + quote if kind == '"' else []) + bracket
        full = next((os.path.normpath(os.path.join(d, name)) for d in search
                     if os.path.isfile(os.path.join(d, name))), None)
        if not full or full in read or os.path.relpath(full, root).startswith('..'):
            continue
        read.add(full)
        tree_headers(root, full, folders, read)
    return read


def main(units, root, compile_commands):
    clashes, outside = [], []
    root = os.path.abspath(root)
    with open(compile_commands) as f:
        commands = json.load(f)
    listings = sorted(l for l in os.listdir(units) if l.endswith('.txt'))
    if not listings:
        print(f'No list of the sources that share units in {units}: nothing checked.')
        return 1
    checked = 0
    for listing in listings:
        with open(os.path.join(units, listing)) as f:
            # A list of an older configuration may name a source since removed.
            sources = [l.strip() for l in f if l.strip() and os.path.exists(l.strip())]
        if not sources:
            continue
        folders = include_folders(commands, listing[:-len('.txt')])
        if folders is None:
            print(f'No compile command of {listing[:-len(".txt")]} in {compile_commands}: '
                  'the headers its sources include cannot be found.')
            return 1
        checked += len(sources)
        local = {}
        for s in sources:
            local[s], tests = scan(s, True)
            for fixture, line in tests:
                if fixture in local[s]:
                    outside.append(f'  {os.path.relpath(s, root)}:{line}: {fixture}')
        declared, headers = {}, set()
        for s in sources:
            tree_headers(root, s, folders, headers)
        for h in sorted(headers):
            for n in scan(h, False)[0]:
                declared.setdefault(n, os.path.relpath(h, root))
        owners = {}
        for s in sources:
            for n, line in local[s].items():
                owners.setdefault(n, []).append(f'{os.path.relpath(s, root)}:{line}')
        for n, where in sorted(owners.items()):
            # Another source's name of any linkage takes part in the
            # overloads, or is hidden, as a header's does.
            others = [f'{os.path.relpath(t, root)}:{scan(t, False)[0][n]}' for t in sources
                      if n in scan(t, False)[0] and n not in local[t]]
            if len(where) > 1 or others:
                clashes.append(f'  {n}: {", ".join(where + others)}')
            if n in declared:
                clashes.append(f'  {n}: {", ".join(where)} and {declared[n]}')
    if clashes:
        print('File-local names of sources that share units, also had by another source '
              'of the binary or library or by a header of the tree they include: rename the file\'s own, '
              'use the shared one, or compile the source alone (a test source: ALONE in its folder\'s '
              'qs_tests; a library\'s: SKIP_UNITY_BUILD_INCLUSION).')
        print('\n'.join(clashes))
    if outside:
        print('Tests outside the anonymous namespace of their fixture: close the namespace '
              'after the tests.')
        print('\n'.join(outside))
    if not checked:
        print(f'The lists in {units} name no source that is there: nothing checked.')
        return 1
    return 1 if clashes or outside else 0


if __name__ == '__main__':
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
