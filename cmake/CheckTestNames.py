"""Checks the test sources that share compile units (QS_UNITY_TESTS). In
one unit the anonymous namespaces of its sources are one namespace, so

- a file-local name (in an anonymous namespace, or static) that another
  source of the binary also has, or that a shared test header (a tests/*.h
  they include) declares, takes the place of the other for the sources
  after it, or overloads it, and no compiler says so;
- a TEST_F outside the anonymous namespace of its fixture makes a class of
  external linkage on a type of none, which gcc warns about for every test
  (-Wsubobject-linkage) once the source is not the unit's main file.

The shared headers are found as the compiler finds them: an include in
quotes from the including file's folder first, then from the include folders
of the binary's compile command in compile_commands.json; a test header
that another header of the tree includes is shared as well.

Usage: CheckTestNames.py <folder of the units' source lists> <source root>
                         <the build's compile_commands.json>
(qs_tests writes one list for each test binary: its sources not ALONE).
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


def strip(src):
    """The source without comments, preprocessor lines and the insides of
    literals, its lines kept where they were."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * src.count('\n', i, j))
            i = j
        elif src.startswith('R"', i) and not (i > 0 and (src[i - 1].isalnum() or src[i - 1] == '_')):
            m = re.match(r'R"([^(]*)\(', src[i:])
            j = src.find(')' + m.group(1) + '"', i)
            j = n if j < 0 else j + len(m.group(1)) + 2
            out.append('""' + '\n' * src.count('\n', i, j))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and src[i - 1].isalnum())):
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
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
        else:
            out.append(c)
            i += 1
    return ''.join(out)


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


def name_of(s):
    """The name a namespace-scope declaration or definition gives, or None."""
    if not s or s.startswith(('using namespace', 'namespace', 'friend', 'static_assert', 'extern "')):
        return None
    if s.startswith('template'):
        s = re.sub(r'^template\s*<.*?>\s*', '', s)
    m = re.match(r'using (\w+)\s*=', s)
    if m:
        return m.group(1)
    if s.startswith('using '):
        return None
    m = re.match(r'(?:(?:static|inline|constexpr|const|alignas\([^)]*\))\s+)*'
                 r'(?:struct|class|union|enum(?: class| struct)?) (\w+)', s)
    if m:
        return m.group(1)
    # A function or a variable: the last name before its parameters or value.
    head = head_of(s).rstrip()
    if re.search(r'\boperator\W*$', head):
        return None
    ids = IDENT.findall(head)
    # Upper-case names are macros (TEST_F, Q_DECLARE_METATYPE, ...).
    if not ids or re.fullmatch(r'[A-Z0-9_]+', ids[-1]) or ids[-1] in ('const', 'override'):
        return None
    return ids[-1]


def scan(path, local_only):
    """{name: line} of the names declared at namespace scope (local_only:
    those in an anonymous namespace or static), and [(fixture, line)] of the
    TEST_F-like tests outside every anonymous namespace."""
    with open(path, encoding='utf-8', errors='replace') as f:
        src = strip(f.read())
    names, outside = {}, []
    stack = []  # 'anon', 'ns' or 'x' (a class, function or initialiser)
    stmt, line = '', 1

    def record():
        s = ATTRIBUTE.sub('', ' '.join(stmt.split()))
        anon = 'anon' in stack
        m = re.match(r'(\w+)\s*\(\s*(\w+)\s*,', s)
        if m and m.group(1) in MACROS:
            if not anon:
                outside.append((m.group(2), line))
            return
        # static among the specifiers, in whatever order they come.
        if local_only and not (anon or re.search(r'\bstatic\b', head_of(s))):
            return
        n = name_of(s)
        if n:
            names.setdefault(n, line)

    for ch in src:
        if ch == '\n':
            line += 1
        at_namespace = 'x' not in stack
        if ch == '{':
            if at_namespace:
                m = re.match(r'(?:inline )?namespace\s*([\w:]*)$', ' '.join(stmt.split()))
                if m:
                    stack.append('ns' if m.group(1) else 'anon')
                    stmt = ''
                    continue
                record()
            stack.append('x')
            stmt = ''
        elif ch == '}':
            if stack:
                stack.pop()
            stmt = ''
        elif ch == ';':
            if at_namespace:
                record()
            stmt = ''
        elif at_namespace:
            stmt += ch
    return names, outside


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


def shared_headers(root, path, folders, seen, read=None):
    """The test headers (in a tests/ folder of the source root) that path
    includes, directly or through other headers of the tree, added to seen;
    read holds every header of the tree already read."""
    read = set() if read is None else read
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    quote, bracket = folders
    for kind, name in INCLUDE.findall(text):
        search = ([os.path.dirname(path)] + quote if kind == '"' else []) + bracket
        full = next((os.path.normpath(os.path.join(d, name)) for d in search
                     if os.path.isfile(os.path.join(d, name))), None)
        if not full or full in read:
            continue
        rel = os.path.relpath(full, root)
        if rel.startswith('..'):
            continue
        read.add(full)
        if 'tests' in rel.split(os.sep)[:-1]:
            seen.add(full)
        shared_headers(root, full, folders, seen, read)
    return seen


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
        declared, headers, read = {}, set(), set()
        for s in sources:
            shared_headers(root, s, folders, headers, read)
        for h in sorted(headers):
            for n in scan(h, False)[0]:
                declared.setdefault(n, os.path.relpath(h, root))
        owners = {}
        for s in sources:
            for n, line in local[s].items():
                owners.setdefault(n, []).append(f'{os.path.relpath(s, root)}:{line}')
        for n, where in sorted(owners.items()):
            if len(where) > 1:
                clashes.append(f'  {n}: {", ".join(where)}')
            if n in declared:
                clashes.append(f'  {n}: {", ".join(where)} and {declared[n]}')
    if clashes:
        print('File-local names of test sources that share units, also had by another source '
              'of the binary or by a shared test header: rename the file\'s own, use the '
              'shared one, or name the source ALONE in its folder\'s qs_tests.')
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
