#!/usr/bin/env python3
"""Where the tests are thin: plants one small change (a mutant) at a time in
the program's sources, rebuilds the tests incrementally, runs the fast tests
and lists the mutants no test noticed (the survivors). Not part of CI: a run
takes a while, so it runs at the lowest priority.

    mutants.py [--per-folder N] [--seed S] [--timeout SECONDS] [--dir DIR]
               [--jobs N] [--list] [FOLDER...]
    mutants.py --all [--only PATH]... [--jobs N] [--timeout SECONDS] [--dir DIR] [--list]

FOLDER: program folders under src/ (default: shell content display browser
music). From each, N mutants (default 8) are drawn with seed S (default 1),
the kinds taken in turn:
  constant  an integer constant one larger
  compare   a comparison moved across its boundary (< and <=, > and >=) or
            turned round (== and !=)
  call      a call standing alone as a statement removed
  swap      two neighbouring statements swapped
  branch    an if's condition always true
With --all, every mutant of a smaller set of kinds, in the program, the
emulated PC's devices and magtool's checks of an issue (several thousand;
a benchmark for all cores: --jobs N builds and tests N copies of the tree
side by side, each with -j2): comparisons (as above), constants one larger
and one smaller (not in the rows of tables: data checked whole against its
reference), calls removed, and a call's two plain arguments swapped.
--only PATH limits it to the files whose path starts so.
A mutant that does not compile is counted as such and not tested. The fast
tests are every test but those labelled dosbox, browser, package, fuzz,
soak and wasm (the page's kernel, built by emscripten) and the window's
real-time tests (window_*), those of the changed file's folder first
(tests/unit/PATH for src/PATH), stopped at the first failure; a run longer
than the time-out (default
900 s) counts as noticed (the mutant hangs something).

The mutants are planted in a copy of the working tree (DIR/tree, default DIR
= build-mutants), built in DIR/tree/build with -j2 (through ccache where it
is installed), so the working tree itself is never changed; the copy's file
is restored after each mutant and on any exit or interruption, and a file
left changed by a run that was killed outright is restored at the next
start. The results: DIR/results.tsv (one line a mutant) and the survivors,
each with its place, in DIR/survivors.txt and on standard output; --resume
keeps the outcomes already in DIR/results.tsv and tries the rest.

Before the first mutant, a build of its own (DIR/coverage, --coverage at
-O0) runs the fast tests once; a mutant on a line none of them runs is a
survivor without being built or tested ("no fast test runs this line";
--no-coverage tries those too).
"""
import argparse
import filecmp
import glob
import json
import queue
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM_FOLDERS = ['shell', 'content', 'display', 'browser', 'music']
KINDS = ['constant', 'compare', 'call', 'swap', 'branch']
SLOW_LABELS = 'dosbox|browser|package|fuzz|soak|wasm'
# Also left out: tests of programs not built here, and the window's
# real-time tests (run alone in the test command; beside the mutation
# run's other copies they would judge the machine's load, not the change).
LEFT_OUT = '_NOT_BUILT$|^window_'
KEYWORDS = {'return', 'if', 'while', 'for', 'switch', 'case', 'delete', 'else', 'do', 'sizeof', 'static_assert',
            'break', 'continue', 'goto', 'using', 'namespace', 'template', 'typedef'}
FLIP = {'<': '<=', '<=': '<', '>': '>=', '>=': '>', '==': '!=', '!=': '=='}
CALL = re.compile(r'^(\s*)(?:[A-Za-z_][\w]*(?:::|\.|->))*[A-Za-z_]\w*\s*\(.*\)\s*;\s*$')
DECL = re.compile(r'^\s*(?:(?:const|static|constexpr|unsigned|signed|volatile)\s+)*[A-Za-z_][\w:<>,]*[\s*&]+'
                  r'[A-Za-z_]\w*\s*(?:=|;|\[|\{|\()')
NUMBER = re.compile(r'(?<![\w.])(\d+)(?![\w.])')
COMPARE = re.compile(r' (<=|>=|==|!=|<|>) ')
# A call with two plain arguments (no parentheses or commas inside them).
TWO_ARGUMENTS = re.compile(r'\b([A-Za-z_]\w*)\(([^(),]+),([^(),]+)\)')
# --all: every mutant of these kinds, in these places: the program, the
# emulated PC's devices and magtool's checks of an issue.
ALL_KINDS = ['compare', 'constant', 'constant-1', 'call', 'arguments']
ALL_PLACES = ['src/%s/*.cpp' % f for f in PROGRAM_FOLDERS] + [
    'src/platform/host/*.cpp', 'src/platform/host/gus/*.cpp',
    'tools/magtool/issue/check.cpp', 'tools/magtool/article_layout.cpp']


# ---- finding the mutants ---------------------------------------------------
def code_part(line):
    """The line up to a // comment, with string and character literals
    blanked (so that nothing inside them is mutated)."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == '\\':
                out.append('  ')
                i += 2
                continue
            out.append(' ' if c != quote else c)
            if c == quote:
                quote = None
        elif c in '"\'':
            quote = c
            out.append(c)
        elif line.startswith('//', i):
            break
        else:
            out.append(c)
        i += 1
    return ''.join(out)


def balanced(text):
    return text.count('(') == text.count(')')


def first_word(text):
    match = re.match(r'\s*(\w+)', text)
    return match.group(1) if match else ''


def simple_statement(text):
    return (text.rstrip().endswith(';') and balanced(text) and not DECL.match(text)
            and first_word(text) not in KEYWORDS and not text.strip().startswith('}'))


def code_lines(lines):
    """Each line's code (comments and literals blanked), None for lines that
    are preprocessor, comment or inside a block comment."""
    code, in_block_comment = [], False
    for text in lines:
        stripped = text.strip()
        skip = in_block_comment or stripped.startswith(('#', '//', '*'))
        if '/*' in text and '*/' not in text:
            in_block_comment = True
        if in_block_comment and '*/' in text:
            in_block_comment = False
            skip = True
        code.append(None if skip else code_part(text))
    return code


def sites(lines):
    """Every mutant of a file's lines, by kind: (line index, line count, new
    lines, what it does). The kinds of --all are among them: constants one
    smaller as well as one larger, and a call's two arguments swapped."""
    found = {k: [] for k in KINDS + ['constant-1', 'arguments']}
    code = code_lines(lines)
    for n, c in enumerate(code):
        if c is None or not c.strip() or '\t' in lines[n]:
            continue
        line = lines[n]
        for m in NUMBER.finditer(c):
            new = line[:m.start()] + str(int(m.group(1)) + 1) + line[m.end():]
            found['constant'].append((n, 1, [new], '%s -> %d' % (m.group(1), int(m.group(1)) + 1)))
            if int(m.group(1)) > 0:
                new = line[:m.start()] + str(int(m.group(1)) - 1) + line[m.end():]
                found['constant-1'].append((n, 1, [new], '%s -> %d' % (m.group(1), int(m.group(1)) - 1)))
        for m in TWO_ARGUMENTS.finditer(c):
            first, second = m.group(2).strip(), m.group(3).strip()
            if first != second and m.group(1) not in KEYWORDS:
                new = line[:m.start(2)] + second + ', ' + first + line[m.end(3):]
                found['arguments'].append((n, 1, [new], 'arguments of %s swapped' % m.group(1)))
        for m in COMPARE.finditer(c):
            op = m.group(1)
            new = line[:m.start()] + ' ' + FLIP[op] + ' ' + line[m.end():]
            found['compare'].append((n, 1, [new], '%s -> %s' % (op, FLIP[op])))
        if CALL.match(c) and balanced(c) and first_word(c) not in KEYWORDS and not DECL.match(c):
            indent = re.match(r'\s*', line).group(0)
            found['call'].append((n, 1, [indent + ';  // mutant: call removed'], 'call removed'))
        if n + 1 < len(code) and code[n + 1] is not None:
            a, b = c, code[n + 1]
            same_indent = re.match(r'\s*', a).group(0) == re.match(r'\s*', b).group(0)
            if same_indent and a.strip() != b.strip() and simple_statement(a) and simple_statement(b):
                found['swap'].append((n, 2, [lines[n + 1], lines[n]], 'lines swapped'))
        for m in re.finditer(r'\bif \(', c):
            if c[m.end():].startswith('constexpr'):
                continue
            found['branch'].append((n, 1, [line[:m.end()] + 'true || ' + line[m.end():]], 'if always taken'))
    return found


def read_lines(path):
    with open(path, encoding='latin-1') as f:
        return f.read().split('\n')


def plan(tree, folders, per_folder, seed):
    """The mutants: (kind, path, first line from 1, old lines, new lines,
    what), per_folder of each folder, the kinds taken in turn."""
    rng = random.Random(seed)
    chosen = []
    for index, folder in enumerate(folders):
        base = os.path.join(tree, 'src', folder)
        pool = {k: [] for k in KINDS}
        for name in sorted(os.listdir(base)):
            if not name.endswith('.cpp'):
                continue
            lines = read_lines(os.path.join(base, name))
            found = sites(lines)
            for kind in KINDS:
                for n, count, new, what in found[kind]:
                    pool[kind].append(('src/%s/%s' % (folder, name), n + 1, lines[n:n + count], new, what))
        for kind in KINDS:
            rng.shuffle(pool[kind])
        # Each folder starts the turn of kinds at another kind, so that a
        # small sample still covers every kind.
        taken, turn = 0, index
        while taken < per_folder and any(pool.values()):
            kind = KINDS[turn % len(KINDS)]
            turn += 1
            if pool[kind]:
                chosen.append((kind,) + pool[kind].pop())
                taken += 1
    return chosen


def plan_all(tree, only):
    """Every mutant of ALL_KINDS in ALL_PLACES (or, with `only`, in the
    files whose path starts with one of its entries), in file order."""
    chosen = []
    for pattern in ALL_PLACES:
        for path in sorted(glob.glob(os.path.join(tree, pattern))):
            rel = os.path.relpath(path, tree)
            if only and not any(rel.startswith(o) for o in only):
                continue
            lines = read_lines(path)
            found = sites(lines)
            for kind in ALL_KINDS:
                for n, count, new, what in found[kind]:
                    # A row of a table (more than three numbers) is data,
                    # checked whole against its reference, not code.
                    if kind.startswith('constant') and len(NUMBER.findall(code_part(lines[n]))) > 3:
                        continue
                    chosen.append((kind, rel, n + 1, lines[n:n + count], new, what))
    return sorted(chosen, key=lambda m: (m[1], m[2], ALL_KINDS.index(m[0])))


# ---- the copy of the tree ----------------------------------------------------
def skipped(top, name):
    return top and (name.startswith('build') or name == '.git')


def mirror(root, tree):
    """The copy follows the working tree (its own edits included): a file
    whose content differs is copied with a fresh time stamp, so that the
    copy's build always sees it change; files gone from the tree go from
    the copy."""
    wanted = set()
    for here, dirs, files in os.walk(root):
        rel = os.path.relpath(here, root)
        dirs[:] = [d for d in dirs if not skipped(rel == '.', d)]
        for name in files:
            path = os.path.normpath(os.path.join(rel, name))
            wanted.add(path)
            source, copy = os.path.join(root, path), os.path.join(tree, path)
            if os.path.islink(source):
                continue
            if not os.path.exists(copy) or not filecmp.cmp(source, copy, shallow=False):
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copyfile(source, copy)
                shutil.copymode(source, copy)
    for here, dirs, files in os.walk(tree):
        rel = os.path.relpath(here, tree)
        dirs[:] = [d for d in dirs if not skipped(rel == '.', d)]
        for name in files:
            path = os.path.normpath(os.path.join(rel, name))
            if path not in wanted:
                os.remove(os.path.join(tree, path))


class Planted:
    """The one file changed in the copy while a mutant stands: its path in
    DIR/planted and its original in DIR/planted.orig, put back by restore()
    (also at the next start after a run killed outright)."""

    def __init__(self, folder):
        self.state = os.path.join(folder, 'planted')
        self.backup = os.path.join(folder, 'planted.orig')

    def plant(self, path, line, old, new):
        lines = read_lines(path)
        if lines[line - 1:line - 1 + len(old)] != old:
            sys.exit('mutants.py: %s:%d is not what the plan found' % (path, line))
        shutil.copyfile(path, self.backup)
        with open(self.state, 'w') as f:
            f.write(path)
        lines[line - 1:line - 1 + len(old)] = new
        with open(path, 'w', encoding='latin-1') as f:
            f.write('\n'.join(lines))

    def restore(self):
        if os.path.exists(self.state):
            # A fresh time stamp, so that the next build compiles the file again.
            shutil.copyfile(self.backup, open(self.state).read())
            os.remove(self.state)
            os.remove(self.backup)


# ---- build and the fast tests ------------------------------------------------------
# The builds and test runs under way, each in a process group of its own, so
# that an interrupted run ends them with itself.
RUNNING = set()


def run_group(command, log, timeout=None):
    """The command's exit status; on a time-out its whole process group is
    ended and subprocess.TimeoutExpired raised."""
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    RUNNING.add(process)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        end_group(process)
        raise
    finally:
        RUNNING.discard(process)


def end_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


class Tests:
    def __init__(self, tree, folder, timeout, compile_flags='-O2 -DNDEBUG', link_flags=''):
        self.tree, self.build, self.folder, self.timeout = tree, os.path.join(tree, 'build'), folder, timeout
        self.compile_flags, self.link_flags = compile_flags, link_flags
        self.cached = None

    def configure(self):
        if os.path.exists(os.path.join(self.build, 'CMakeCache.txt')):
            # Configured again: the copy's tests and targets may have moved
            # since the last run; what the build holds is known afresh.
            once = os.path.join(self.folder, 'built-once')
            if os.path.exists(once):
                os.remove(once)
            with open(os.path.join(self.folder, 'configure.log'), 'w') as log:
                return run_group(['cmake', self.build], log) == 0
        # By default the test build's optimisation without its debug
        # information, and lld where it is installed: most of a mutant's time
        # is relinking every test program that holds the changed file.
        command = ['cmake', '-S', self.tree, '-B', self.build, '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                   '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=' + self.compile_flags,
                   '-DCMAKE_C_FLAGS_RELWITHDEBINFO=' + self.compile_flags]
        if shutil.which('ccache'):
            command.append('-DCMAKE_CXX_COMPILER_LAUNCHER=ccache')
        link_flags = ' '.join(f for f in [self.link_flags, '-fuse-ld=lld' if shutil.which('ld.lld') else ''] if f)
        if link_flags:
            command += ['-D%s=%s' % (flags, link_flags) for flags in
                        ('CMAKE_EXE_LINKER_FLAGS', 'CMAKE_SHARED_LINKER_FLAGS', 'CMAKE_MODULE_LINKER_FLAGS')]
        with open(os.path.join(self.folder, 'configure.log'), 'w') as log:
            return run_group(command, log) == 0

    def listing(self):
        """The fast tests as ctest numbers them under the mutation run's
        selection, and the build's target names; read once the tree has
        been built (the copy's tests and targets do not change after)."""
        if self.cached:
            return self.cached
        help_text = subprocess.run(['cmake', '--build', self.build, '--target', 'help'],
                                   capture_output=True, text=True).stdout
        known = set(re.findall(r'^\.\.\. ([A-Za-z0-9_.-]+)', help_text, re.M))
        listed = subprocess.run(['ctest', '--test-dir', self.build, '-N', '-LE', SLOW_LABELS, '-E', LEFT_OUT,
                                 '--show-only=json-v1'], capture_output=True, text=True).stdout
        try:
            tests = json.loads(listed).get('tests', [])
        except ValueError:
            tests = []
        if tests and os.path.exists(os.path.join(self.folder, 'built-once')):
            self.cached = (tests, known)
        return tests, known

    def targets(self, numbers=None):
        """Only the programs the fast tests run (the test programs and the
        programs named on their command lines), or those of the tests
        numbered, with the program and magtool (which tests may start by
        path): the web page, DISKMAG.EXE and the package stay unbuilt.
        Before the first build no test program is known: then every test_*
        target and the program's front end."""
        tests, known = self.listing()
        chosen = tests if numbers is None else [tests[int(n) - 1] for n in numbers]
        names = set()
        for test in chosen:
            for word in test.get('command') or []:
                if word.startswith(self.build + '/') and os.path.basename(word) in known:
                    names.add(os.path.basename(word))
        if numbers is not None:
            names |= {'diskmag', 'magtool'} & known
        if not names or not os.path.exists(os.path.join(self.folder, 'built-once')):
            names = {t for t in known if t.startswith('test_')} | {'diskmag', 'magtool', 'issue_files'}
        return sorted(names)

    def make(self, log, numbers=None):
        command = ['nice', '-n', '19', 'cmake', '--build', self.build, '-j2', '--target'] + self.targets(numbers)
        ok = run_group(command, log) == 0
        if ok:
            open(os.path.join(self.folder, 'built-once'), 'w').close()
        return ok

    def nearest(self, path):
        """The numbers of the tests in the test program of the changed file's
        folder: tests/unit mirrors src and tools, so src/platform/host/gus/...
        is test_unit_platform_host_gus's, and a folder without a program of
        its own (tools/magtool/issue) its parent's. A mutant is mostly killed
        there, with one program relinked and in a second, rather than with
        every test program relinked and in the time the whole suite takes
        to reach its first failure."""
        tests, _ = self.listing()
        programs = [os.path.basename(test['command'][0]) if test.get('command') else '' for test in tests]
        folders = os.path.dirname(path).split('/')[1:]  # below src/ or tools/
        while folders and 'test_unit_' + '_'.join(folders) not in programs:
            folders.pop()
        if not folders:
            return []
        name = 'test_unit_' + '_'.join(folders)
        return [str(number) for number, program in enumerate(programs, 1) if program == name]

    def ctest(self, log, extra):
        command = ['nice', '-n', '19', 'ctest', '--test-dir', self.build, '-LE', SLOW_LABELS, '-E', LEFT_OUT,
                   '-j2', '--stop-on-failure', '--output-on-failure'] + extra
        try:
            status = run_group(command, log, timeout=self.timeout)
        except subprocess.TimeoutExpired:
            return 'timeout'
        return 'passed' if status == 0 else 'failed'

    def run(self, log):
        """'passed', 'failed' or 'timeout'."""
        return self.ctest(log, [])

    def try_changed(self, log, path):
        """'unbuilt', 'passed', 'failed' or 'timeout' for the tree as it is
        now: the nearest tests first (only their programs rebuilt), then
        everything."""
        nearest = self.nearest(path)
        if nearest:
            if not self.make(log, nearest):
                return 'unbuilt'
            first = self.ctest(log, ['-I', '0,0,0,' + ','.join(nearest)])
            if first != 'passed':
                return first
        if not self.make(log):
            return 'unbuilt'
        return self.run(log)


class Coverage:
    """The lines no fast test runs, measured once in a build of its own
    (DIR/coverage/tree, compiled with --coverage at -O0 so that every line
    keeps its own count): a mutant on such a line cannot be noticed, so it
    is counted a survivor without being built ('SURVIVED-unrun'). Lines
    gcov does not count (declarations, constants) are tried as usual."""

    def __init__(self, folder, timeout):
        self.folder = os.path.join(folder, 'coverage')
        self.tree = os.path.join(self.folder, 'tree')
        os.makedirs(self.tree, exist_ok=True)
        self.tests = Tests(self.tree, self.folder, timeout, '-O0 -DNDEBUG --coverage', '--coverage')
        self.build = self.tests.build
        self.timeout = timeout

    def unrun_lines(self):
        """{path in the tree: set of line numbers run by no fast test}."""
        mirror(ROOT, self.tree)
        if not self.tests.configure():
            sys.exit('mutants.py: the coverage build does not configure (%s)' % os.path.join(self.folder, 'configure.log'))
        for old in glob.glob(os.path.join(self.build, '**', '*.gcda'), recursive=True):
            os.remove(old)
        with open(os.path.join(self.folder, 'build.log'), 'w') as log:
            if not self.tests.make(log):
                sys.exit('mutants.py: the coverage build does not build (%s)' % log.name)
        with open(os.path.join(self.folder, 'tests.log'), 'w') as log:
            # Every fast test, failures included: what ran is what counts.
            run_group(['nice', '-n', '19', 'ctest', '--test-dir', self.build, '-LE', SLOW_LABELS,
                       '-E', LEFT_OUT, '-j2'], log, timeout=4 * self.timeout)
        counts = {}
        for data in glob.glob(os.path.join(self.build, '**', '*.gcda'), recursive=True):
            report = subprocess.run(['gcov', '--json-format', '--stdout', data], cwd=os.path.dirname(data),
                                    capture_output=True, text=True).stdout
            for document in report.splitlines():
                try:
                    files = json.loads(document).get('files', [])
                except ValueError:
                    continue
                for entry in files:
                    path = os.path.relpath(os.path.realpath(os.path.join(os.path.dirname(data), entry['file'])),
                                           os.path.realpath(self.tree))
                    lines = counts.setdefault(path, {})
                    for line in entry.get('lines', []):
                        number = line['line_number']
                        lines[number] = max(lines.get(number, 0), line['count'])
        with open(os.path.join(self.folder, 'unrun.txt'), 'w') as listing:
            unrun = {}
            for path, lines in sorted(counts.items()):
                unrun[path] = {n for n, c in lines.items() if c == 0}
                if unrun[path]:
                    listing.write('%s: %s\n' % (path, ' '.join(map(str, sorted(unrun[path])))))
        return unrun


class Worker:
    """One copy of the tree with its own build, planting one mutant at a
    time: DIR/tree for the first, DIR/worker-K/tree for the others."""

    def __init__(self, folder, number, timeout):
        self.folder = folder if number == 0 else os.path.join(folder, 'worker-%d' % number)
        self.tree = os.path.join(self.folder, 'tree')
        os.makedirs(self.tree, exist_ok=True)
        self.planted = Planted(self.folder)
        self.planted.restore()  # left over from a run that was killed outright
        self.tests = Tests(self.tree, self.folder, timeout)

    def prepare(self):
        """The copy brought up to date, built, and its fast tests passed."""
        mirror(ROOT, self.tree)
        with open(os.path.join(self.folder, 'build.log'), 'w') as log:
            if not self.tests.configure() or not self.tests.make(log):
                sys.exit('mutants.py: the unchanged tree does not build (%s)' % log.name)
        with open(os.path.join(self.folder, 'baseline.log'), 'w') as log:
            if self.tests.run(log) != 'passed':
                sys.exit('mutants.py: the fast tests fail without a mutant (%s)' % log.name)

    def try_mutant(self, number, mutant):
        kind, path, line, old, new, what = mutant
        self.planted.plant(os.path.join(self.tree, path), line, old, new)
        try:
            with open(os.path.join(self.folder, 'mutant-%d.log' % number), 'w') as log:
                return {'unbuilt': 'unbuilt', 'passed': 'SURVIVED', 'failed': 'killed',
                        'timeout': 'killed-timeout'}[self.tests.try_changed(log, path)]
        finally:
            self.planted.restore()

    def finish(self):
        self.planted.restore()
        # The last mutant's objects are rebuilt from the restored source.
        with open(os.path.join(self.folder, 'build.log'), 'w') as log:
            self.tests.make(log)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--per-folder', type=int, default=8)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--timeout', type=int, default=900)
    parser.add_argument('--dir', default=os.path.join(ROOT, 'build-mutants'))
    parser.add_argument('--list', action='store_true', help='show the plan and stop')
    parser.add_argument('--all', action='store_true',
                        help='every mutant of %s in %s' % (', '.join(ALL_KINDS), ' '.join(ALL_PLACES)))
    parser.add_argument('--only', action='append', default=[],
                        help='with --all: only the files whose path starts so (repeatable)')
    parser.add_argument('--jobs', type=int, default=1,
                        help='copies of the tree built and tested side by side (each builds with -j2)')
    parser.add_argument('--resume', action='store_true',
                        help='keep the outcomes in DIR/results.tsv and try only the mutants not in it')
    parser.add_argument('--no-coverage', action='store_true',
                        help='build and test every mutant, also those on lines no fast test runs')
    parser.add_argument('folders', nargs='*', default=PROGRAM_FOLDERS)
    args = parser.parse_args()
    for folder in args.folders:
        if folder not in PROGRAM_FOLDERS:
            parser.error('%s is not a program folder (%s)' % (folder, ' '.join(PROGRAM_FOLDERS)))
    if args.jobs < 1:
        parser.error('--jobs takes a number from 1')

    folder = os.path.abspath(args.dir)
    workers = [Worker(folder, n, args.timeout) for n in range(args.jobs)]

    def interrupted(number, _frame):
        for process in list(RUNNING):
            end_group(process)
        for worker in workers:
            worker.planted.restore()
        os._exit(128 + number)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, interrupted)

    mirror(ROOT, workers[0].tree)
    if args.all:
        mutants = plan_all(workers[0].tree, args.only)
    else:
        mutants = plan(workers[0].tree, args.folders, args.per_folder, args.seed)
    if args.list:
        for kind, path, line, _, new, what in mutants:
            print('%s:%d %s (%s): %s' % (path, line, kind, what, ' | '.join(new)))
        return 0

    print('mutants.py: %d mutants; building and testing %d copies of the tree in %s (nice -n 19, -j2 each)' % (
        len(mutants), len(workers), folder), flush=True)
    # The copies are built and checked side by side, as the mutants are.
    failures = []

    def prepare(worker):
        try:
            worker.prepare()
        except SystemExit as stop:
            failures.append(stop)
    preparing = [threading.Thread(target=prepare, args=(worker,)) for worker in workers]
    unrun = {}

    def measure():
        try:
            unrun.update(Coverage(folder, args.timeout).unrun_lines())
        except SystemExit as stop:
            failures.append(stop)
    if not args.no_coverage:
        preparing.append(threading.Thread(target=measure))
    for thread in preparing:
        thread.start()
    for thread in preparing:
        thread.join()
    if failures:
        raise failures[0]

    def key(kind, path, line, what, new):
        return (kind, path, str(line), what, ' | '.join(new))
    outcomes = {}
    results_path = os.path.join(folder, 'results.tsv')
    earlier = {}
    if args.resume and os.path.exists(results_path):
        for row in open(results_path):
            fields = row.rstrip('\n').split('\t')
            if len(fields) >= 6:
                earlier[tuple(fields[1:6])] = fields[0]
    results = open(results_path, 'a' if args.resume else 'w')
    todo = queue.Queue()
    unrun_now = 0
    for number, mutant in enumerate(mutants, 1):
        kind, path, line, _, new, what = mutant
        if key(kind, path, line, what, new) in earlier:
            outcomes[number] = earlier[key(kind, path, line, what, new)]
        elif line in unrun.get(path, ()):
            outcomes[number] = 'SURVIVED-unrun'
            unrun_now += 1
            results.write('\t'.join(('SURVIVED-unrun',) + key(kind, path, line, what, new) + ('0',)) + '\n')
        else:
            todo.put((number, mutant))
    results.flush()
    print('mutants.py: %d from the earlier results, %d on lines no fast test runs, %d to build and test' % (
        len(earlier), unrun_now, todo.qsize()), flush=True)
    lock = threading.Lock()

    def work(worker):
        while True:
            try:
                number, mutant = todo.get_nowait()
            except queue.Empty:
                return
            started = time.monotonic()
            outcome = worker.try_mutant(number, mutant)
            seconds = time.monotonic() - started
            kind, path, line, _, new, what = mutant
            with lock:
                outcomes[number] = outcome
                results.write('\t'.join([outcome, kind, path, str(line), what, ' | '.join(new),
                                         '%.0f' % seconds]) + '\n')
                results.flush()
                print('[%d/%d] %s %s:%d %s (%s) %.0fs' % (number, len(mutants), outcome, path, line, kind, what,
                                                           seconds), flush=True)
    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        results.close()
        for worker in workers:
            worker.finish()

    count = {k: sum(1 for o in outcomes.values() if o.startswith(k)) for k in ('killed', 'SURVIVED', 'unbuilt')}
    unrun_count = sum(1 for o in outcomes.values() if o == 'SURVIVED-unrun')
    print('\nmutants.py: %d noticed, %d survived (%d of them on lines no fast test runs), %d did not build' % (
        count['killed'], count['SURVIVED'], unrun_count, count['unbuilt']))
    survivors = os.path.join(folder, 'survivors.txt')
    with open(survivors, 'w') as f:
        for number, (kind, path, line, _, new, what) in enumerate(mutants, 1):
            if outcomes.get(number, '').startswith('SURVIVED'):
                unrun_mark = ' [no fast test runs this line]' if outcomes[number] == 'SURVIVED-unrun' else ''
                f.write('%s:%d %s (%s): %s%s\n' % (path, line, kind, what, ' | '.join(new), unrun_mark))
    print('survivors (also in %s):' % survivors)
    sys.stdout.write(''.join('  ' + l for l in open(survivors)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
