#!/usr/bin/env python3
"""The libFuzzer targets of tests/fuzz (listed in tests/fuzz/targets.txt).

    fuzz.py list                    the targets
    fuzz.py build                   build the targets
    fuzz.py replay                  run every input of every corpus once
    fuzz.py ci SECONDS              build, replay, then fuzz each target for
                                    SECONDS, two at a time, with a fixed seed
    fuzz.py run TARGET|all SECONDS  fuzz for SECONDS on all cores
                                    (FUZZ_JOBS=N for fewer), then list
                                    executions, coverage and findings
    fuzz.py rates [SECONDS]         executions a second of each target: one
                                    job on one core (default 30 s), a fixed
                                    seed, from the corpora and the seeds
                                    (--corpus-only: the committed corpora)
    fuzz.py merge                   add to each committed corpus what the long
                                    runs found that it lacks (edges only)
    fuzz.py minimize                merge each committed corpus to its minimum:
                                    the named inputs stay, of the hash-named
                                    ones only those that add an edge
    fuzz.py coverage                per-file source coverage of the readers
                                    from the committed corpora (llvm-cov)
    fuzz.py package OUT             the built targets, their seed corpora
                                    (NAME_seed_corpus.zip) and options in OUT,
                                    as a hosted fuzzing service expects them

--targets a,b limits a command to some targets. The targets are built with
clang-16 (ASan, UBSan, libFuzzer) into build-fuzz/ (FUZZ_BUILD=DIR for
another folder, FUZZ_BUILD_JOBS=N for the build's jobs, all cores unless
set). Each target starts from its committed corpus (tests/fuzz/corpus/NAME),
the inputs that once found a fault (tests/fuzz/regressions/NAME) and the
seeds of targets.txt: the bundled issue's sources and, when a build has made
them, the issue's data files (build/issue) and the real modules the music
tests fetch (build/test-data/music); FUZZ_ISSUE_DIR and FUZZ_MODULES_DIR name
others. What a run finds goes to BUILD/fuzz-corpus/NAME (new inputs) and
BUILD/fuzz-findings/NAME (crashes, leaks, hangs); a finding, once mended,
goes by a name that says what it found into tests/fuzz/regressions/NAME,
with a line in its README.md.
"""
import argparse
import glob
import hashlib
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import zipfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FUZZ_DIR = os.path.join(ROOT, 'tests', 'fuzz')
TABLE = os.path.join(FUZZ_DIR, 'targets.txt')
HASH_NAME = re.compile(r'^[0-9a-f]{40}$')
# A smaller quarantine and shorter allocation stacks than ASan's defaults:
# the targets build a whole machine per input, and most of a run went into
# paging freed machines.
ASAN_DEFAULTS = 'quarantine_size_mb=32:malloc_context_size=8'
# The readers of outside data whose coverage `coverage` reports: the
# program's article file, frame picture and modules (and the file layer and
# card driver they read through), the headless script and its key names, the
# emulated PC (its DOS files, devices and BIOS), and magtool's article source,
# file and layout, modules (and check's reading of them), scores and frame PNG.
COVERAGE_FILES = [
    'src/content/article_file.cpp', 'src/content/magazine_screen.cpp', 'src/browser/article_reader.cpp',
    'src/browser/contents_menu.cpp', 'src/shell/dos_services.cpp', 'src/music/mod_loader.cpp',
    'src/music/gus.cpp', 'src/music/player.cpp', 'src/music/effects.cpp', 'src/music/playback.cpp',
    'src/frontends/headless/script.cpp', 'src/frontends/keys.cpp', 'src/platform/host',
    'tools/magtool/article_source.cpp', 'tools/magtool/article_file.cpp', 'tools/magtool/article_layout.cpp',
    'tools/magtool/mod_file.cpp', 'tools/magtool/mod_info.cpp', 'tools/magtool/issue/check.cpp',
    'tools/magtool/mod_score.cpp', 'tools/magtool/score', 'tools/magtool/mod_synth.cpp',
    'tools/magtool/frame_picture.cpp']


class Target:
    def __init__(self, name, links, max_len, timeout, limits, seeds):
        self.name, self.links = name, links
        self.max_len, self.timeout = int(max_len), int(timeout)
        # (flag, value) pairs such as ('rss_limit_mb', '1024').
        self.limits = [] if limits == '-' else [tuple(l.split('=', 1)) for l in limits.split(',')]
        self.seeds = [] if seeds == '-' else seeds.split(',')

    def options(self):
        return ['-max_len=%d' % self.max_len, '-timeout=%d' % self.timeout] + [
            '-%s=%s' % limit for limit in self.limits]


def read_table(path=TABLE):
    targets = []
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        if not line.strip() or line.startswith('#'):
            continue
        fields = line.split()
        if len(fields) != 6 or fields[1] not in ('program', 'magtool', 'script'):
            sys.exit('fuzz.py: %s:%d: expected name, links, max_len, timeout, limits, seeds' % (path, number))
        targets.append(Target(*fields))
    return targets


class Fuzz:
    def __init__(self, targets):
        self.targets = targets
        self.build = os.path.abspath(os.environ.get('FUZZ_BUILD', os.path.join(ROOT, 'build-fuzz')))
        self.issue_dir = os.path.abspath(os.environ.get('FUZZ_ISSUE_DIR', os.path.join(ROOT, 'build', 'issue')))
        self.modules_dir = os.path.abspath(
            os.environ.get('FUZZ_MODULES_DIR', os.path.join(ROOT, 'build', 'test-data', 'music')))
        self.logs = os.path.join(self.build, 'fuzz-logs')
        self.env = dict(os.environ)
        self.env.setdefault('ASAN_OPTIONS', ASAN_DEFAULTS)

    # ---- building -------------------------------------------------------
    def configure(self, folder, extra):
        if os.path.exists(os.path.join(folder, 'CMakeCache.txt')):
            return
        env = dict(os.environ, CC='clang-16', CXX='clang++-16')
        command = ['cmake', '-S', ROOT, '-B', folder, '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                   '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG', '-DDISKMAG_FUZZ=ON',
                   '-DDISKMAG_BENCHMARKS=OFF'] + extra
        log = folder + '.configure.log'
        with open(log, 'w') as out:
            if subprocess.call(command, stdout=out, stderr=subprocess.STDOUT, env=env) != 0:
                sys.stdout.write(open(log).read())
                sys.exit('fuzz.py: configuring %s failed' % folder)

    def make(self, folder, extra=()):
        self.configure(folder, list(extra))
        jobs = os.environ.get('FUZZ_BUILD_JOBS', str(os.cpu_count() or 1))
        names = ['fuzz_' + t.name for t in self.targets]
        if subprocess.call(['cmake', '--build', folder, '-j' + jobs, '--target'] + names) != 0:
            sys.exit('fuzz.py: building the targets failed')

    def binary(self, target, build=None):
        return os.path.join(build or self.build, 'tests', 'fuzz', 'fuzz_' + target.name)

    # ---- inputs ---------------------------------------------------------
    def committed(self, target):
        """The committed folders of a target's inputs: corpus, then regressions."""
        folders = [os.path.join(FUZZ_DIR, 'corpus', target.name)]
        kept = os.path.join(FUZZ_DIR, 'regressions', target.name)
        return folders + ([kept] if os.path.isdir(kept) else [])

    def seed_files(self, target):
        """(name, bytes) of each extra seed of the table that exists here."""
        places = {'{issue}': self.issue_dir, '{modules}': self.modules_dir}
        prefix = b''
        for pattern in target.seeds:
            if pattern.startswith('prefix='):
                prefix = bytes.fromhex(pattern[len('prefix='):])
                continue
            for key, place in places.items():
                pattern = pattern.replace(key, place)
            for path in sorted(glob.glob(pattern if os.path.isabs(pattern) else os.path.join(ROOT, pattern))):
                with open(path, 'rb') as f:
                    name = os.path.basename(path) + ('-after-settings' if prefix else '')
                    yield name, prefix + f.read()
            prefix = b''

    def stage_seeds(self, target):
        folder = os.path.join(self.build, 'fuzz-seeds', target.name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in self.seed_files(target):
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        return folder

    def inputs(self, target):
        return self.committed(target) + [self.stage_seeds(target)]

    # ---- running --------------------------------------------------------
    def run(self, target, arguments, log, cpu=False):
        """Runs the target with its log in `log`; its exit status (and, with
        cpu, the processor seconds it used)."""
        os.makedirs(self.logs, exist_ok=True)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        with open(log, 'w') as out:
            status = subprocess.call(arguments, stdout=out, stderr=subprocess.STDOUT, env=self.env)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        used = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
        return (status, used) if cpu else status

    def replay(self, target):
        inputs = self.inputs(target)
        log = os.path.join(self.logs, 'replay-%s.log' % target.name)
        if self.run(target, [self.binary(target), '-runs=0', '-timeout=60'] + inputs, log) != 0:
            print(tail(log, 60))
            print('fuzz: replaying the corpus of %s failed' % target.name, file=sys.stderr)
            return False
        count = sum(len(os.listdir(f)) for f in inputs)
        print('fuzz: %s: %d inputs replayed' % (target.name, count), flush=True)
        return True

    def fuzz(self, target, seconds, jobs, seed=None):
        work = os.path.join(self.build, 'fuzz-corpus', target.name)
        findings = os.path.join(self.build, 'fuzz-findings', target.name)
        os.makedirs(work, exist_ok=True)
        os.makedirs(findings, exist_ok=True)
        log = os.path.join(self.logs, target.name + '.log')
        arguments = [self.binary(target), '-max_total_time=%d' % seconds, '-print_final_stats=1',
                     '-artifact_prefix=' + findings + '/'] + target.options()
        if seed is not None:
            arguments.append('-seed=%d' % seed)
        if jobs > 1:
            arguments.append('-fork=%d' % jobs)
        status = self.run(target, arguments + [work] + self.inputs(target), log)
        print(summary(target.name, open(log, errors='replace').read(), findings), flush=True)
        if status != 0:
            print(fault_lines(open(log, errors='replace').read()))
            print('fuzz: %s found a fault; its input is in %s' % (target.name, findings), file=sys.stderr)
            return False
        return True

    def rate(self, target, seconds, with_seeds):
        work = os.path.join(self.build, 'fuzz-rates', target.name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        # The bundled issue's files and the real modules are the largest
        # inputs (a real module costs a module run twenty times a small
        # one's): without them the rate is that of the committed corpora.
        inputs = self.inputs(target) if with_seeds else self.committed(target)
        pin = ['taskset', '-c', str((os.cpu_count() or 1) - 1)] if shutil.which('taskset') else []
        log = os.path.join(self.logs, 'rate-%s.log' % target.name)
        arguments = pin + [self.binary(target), '-max_total_time=%d' % seconds, '-print_final_stats=1',
                           '-seed=1', '-artifact_prefix=' + work + '/'] + target.options() + [work] + inputs
        # The processor time beside the wall time: on a shared machine the run
        # gets less than its core, and executions per processor second show
        # the target's own speed.
        _, cpu = self.run(target, arguments, log, cpu=True)
        text = open(log, errors='replace').read()
        executions = last_number(r'stat::number_of_executed_units: (\d+)', text) or 0
        wall = last_number(r'Done \d+ runs in (\d+) second', text) or seconds
        print('%-16s %10d executions in %4d s: %7.0f /s; %6.1f s of processor: %7.0f /processor s' % (
            target.name, executions, wall, executions / max(wall, 1), cpu, executions / cpu if cpu else 0),
            flush=True)

    def merge(self, target, into, sources, log_name):
        """libFuzzer's -merge=1 on edges only (no hit counts): `into` gains
        the inputs of `sources` that reach an edge it does not."""
        log = os.path.join(self.logs, '%s-%s.log' % (log_name, target.name))
        arguments = [self.binary(target), '-merge=1', '-use_counters=0'] + target.options() + [into] + sources
        if self.run(target, arguments, log) != 0:
            print(tail(log, 30))
            sys.exit('fuzz.py: merging the corpus of %s failed' % target.name)

    def merge_found(self, target):
        found = os.path.join(self.build, 'fuzz-corpus', target.name)
        if not os.path.isdir(found):
            print('fuzz: %s: no long run has left inputs in %s' % (target.name, found))
            return
        corpus = self.committed(target)[0]
        before = len(os.listdir(corpus))
        self.merge(target, corpus, [found], 'merge')
        print('fuzz: %s: corpus %d -> %d inputs, %d KiB' % (target.name, before, len(os.listdir(corpus)),
                                                            folder_kib(corpus)))

    def minimize(self, target):
        """The named inputs (each written for a case) stay; the hash-named
        ones the fuzzer added stay only where they reach an edge the named
        inputs, the regressions and the other kept ones do not."""
        corpus = self.committed(target)[0]
        names = sorted(os.listdir(corpus))
        hashed = [n for n in names if HASH_NAME.match(n)]
        with tempfile.TemporaryDirectory(dir=self.build) as scratch:
            kept, rest = os.path.join(scratch, 'kept'), os.path.join(scratch, 'rest')
            os.makedirs(kept)
            os.makedirs(rest)
            for n in names:
                shutil.copy(os.path.join(corpus, n), os.path.join(rest if n in hashed else kept, n))
            for folder in self.committed(target)[1:]:
                for n in os.listdir(folder):
                    shutil.copy(os.path.join(folder, n), os.path.join(kept, 'regression-' + n))
            before = set(os.listdir(kept))
            self.merge(target, kept, [rest], 'minimize')
            # libFuzzer names what it adds by the SHA-1 of its content.
            added = set(os.listdir(kept)) - before
        left = 0
        for n in hashed:
            with open(os.path.join(corpus, n), 'rb') as f:
                if hashlib.sha1(f.read()).hexdigest() in added:
                    left += 1
                else:
                    os.remove(os.path.join(corpus, n))
        print('fuzz: %s: %d named inputs, hash-named %d -> %d; %d KiB' % (
            target.name, len(names) - len(hashed), len(hashed), left, folder_kib(corpus)), flush=True)

    def coverage(self):
        folder = self.build + '-cov'
        self.make(folder, ['-DDISKMAG_FUZZ_COVERAGE=ON'])
        out = os.path.join(self.build, 'coverage')
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        objects = []
        for target in self.targets:
            env = dict(self.env, LLVM_PROFILE_FILE=os.path.join(out, target.name + '.profraw'))
            log = os.path.join(out, target.name + '.log')
            with open(log, 'w') as f:
                status = subprocess.call([self.binary(target, folder), '-runs=0', '-timeout=120'] +
                                         self.inputs(target), stdout=f, stderr=subprocess.STDOUT, env=env)
            if status != 0:
                print(tail(log, 20))
                sys.exit('fuzz.py: the coverage run of %s failed' % target.name)
            objects += ([] if not objects else ['-object']) + [self.binary(target, folder)]
        profile = os.path.join(out, 'corpora.profdata')
        subprocess.check_call(['llvm-profdata-16', 'merge', '-sparse'] +
                              glob.glob(os.path.join(out, '*.profraw')) + ['-o', profile])
        files = [os.path.join(ROOT, f) for f in COVERAGE_FILES]
        report = subprocess.check_output(['llvm-cov-16', 'report', '-instr-profile=' + profile] + objects + files,
                                         text=True)
        open(os.path.join(out, 'report.txt'), 'w').write(report)
        lcov = subprocess.check_output(['llvm-cov-16', 'export', '-format=lcov', '-instr-profile=' + profile] +
                                       objects + files, text=True)
        unreached, current = {}, None
        for line in lcov.split('\n'):
            if line.startswith('SF:'):
                current = os.path.relpath(line[3:], ROOT)
            elif line.startswith('DA:') and line.split(',')[1] == '0':
                unreached.setdefault(current, []).append(line[3:].split(',')[0])
        with open(os.path.join(out, 'unreached.txt'), 'w') as f:
            for name in sorted(unreached):
                f.write('%s: %s\n' % (name, ' '.join(unreached[name])))
        print(report)
        print('fuzz: lines no input reaches: %s' % os.path.join(out, 'unreached.txt'))

    def package(self, out):
        """Each target, a zip of its committed inputs and seeds, and an
        options file with its input length and time-out."""
        os.makedirs(out, exist_ok=True)
        for target in self.targets:
            name = 'fuzz_' + target.name
            shutil.copy(self.binary(target), os.path.join(out, name))
            # One flat folder of inputs, each named after where it comes from.
            folders = zip(['corpus', 'regression'][:len(self.committed(target))] + ['seed'], self.inputs(target))
            with zipfile.ZipFile(os.path.join(out, name + '_seed_corpus.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
                for kind, folder in folders:
                    for n in sorted(os.listdir(folder)):
                        z.write(os.path.join(folder, n), kind + '-' + n)
            with open(os.path.join(out, name + '.options'), 'w') as f:
                f.write('[libfuzzer]\nmax_len = %d\ntimeout = %d\n' % (target.max_len, target.timeout))
                f.write(''.join('%s = %s\n' % limit for limit in target.limits))
            print('fuzz: %s packaged in %s' % (name, out))


def tail(path, lines):
    return '\n'.join(open(path, errors='replace').read().split('\n')[-lines:])


def last_number(pattern, text):
    found = re.findall(pattern, text)
    return int(found[-1]) if found else None


def folder_kib(folder):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)) // 1024


def summary(name, text, findings):
    """'NAME: N executions, cov C, ft F, corpus K, findings M' from a log.
    A plain run ends with stat::number_of_executed_units; fork mode counts on
    its status lines; a run that stopped early may lack any of them."""
    executions = sum(int(n) for n in re.findall(r'stat::number_of_executed_units: (\d+)', text))
    if not executions:
        executions = last_number(r'(?m)^#(\d+)', text) or 0

    def last(key):
        value = last_number(key + r': (\d+)', text)
        return '?' if value is None else str(value)
    return 'fuzz: %s: %d executions, cov %s, ft %s, corpus %s, findings %d' % (
        name, executions, last('cov'), last('ft'), last('corp'), len(os.listdir(findings)))


def fault_lines(text):
    """The report of a fault: from its first line, at most 80 lines."""
    match = re.search(r'(?m)^(==\d+== ?ERROR|.*runtime error|.*deadly signal|.*Timeout|.*out-of-memory)', text)
    return '\n'.join(text[match.start():].split('\n')[:80]) if match else tail_text(text, 40)


def tail_text(text, lines):
    return '\n'.join(text.split('\n')[-lines:])


def two_at_a_time(work, items):
    """work(item) for every item, two at a time (one per core of a CI
    machine); True when every one returned True."""
    with ThreadPoolExecutor(max_workers=2) as pool:
        return all(list(pool.map(work, items)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--targets', help='comma-separated target names (default: all)')
    sub = parser.add_subparsers(dest='command', required=True)
    for name in ('list', 'build', 'replay', 'merge', 'minimize', 'coverage'):
        sub.add_parser(name)
    sub.add_parser('ci').add_argument('seconds', type=int)
    run = sub.add_parser('run')
    run.add_argument('target')
    run.add_argument('seconds', type=int)
    rates = sub.add_parser('rates')
    rates.add_argument('seconds', type=int, nargs='?', default=30)
    rates.add_argument('--corpus-only', action='store_true')
    sub.add_parser('package').add_argument('out')
    args = parser.parse_args()

    targets = read_table()
    chosen = args.targets.split(',') if args.targets else None
    if args.command == 'run' and args.target != 'all':
        chosen = [args.target]
    if chosen:
        unknown = sorted(set(chosen) - {t.name for t in targets})
        if unknown:
            sys.exit('fuzz.py: no target %s (fuzz.py list)' % ', '.join(unknown))
        targets = [t for t in targets if t.name in chosen]
    fuzz = Fuzz(targets)

    if args.command == 'list':
        print('\n'.join(t.name for t in targets))
        return 0
    if args.command == 'coverage':
        fuzz.coverage()
        return 0
    # FUZZ_PREBUILT=1: the targets as they are built (a long run started at
    # a low priority beside other builds spends minutes on make's checks).
    if not os.environ.get('FUZZ_PREBUILT'):
        fuzz.make(fuzz.build)
    os.makedirs(fuzz.logs, exist_ok=True)
    if args.command == 'replay':
        return 0 if all([fuzz.replay(t) for t in targets]) else 1
    if args.command == 'ci':
        # A fixed seed: the gate's short runs try the same inputs every
        # time, so a red CI means a change broke something, not that this
        # run was lucky. New findings are the long runs' business.
        if not all([fuzz.replay(t) for t in targets]):
            return 1
        return 0 if two_at_a_time(lambda t: fuzz.fuzz(t, args.seconds, 1, seed=1), targets) else 1
    if args.command == 'run':
        jobs = int(os.environ.get('FUZZ_JOBS', os.cpu_count() or 1))
        return 0 if all([fuzz.fuzz(t, args.seconds, jobs) for t in targets]) else 1
    if args.command == 'rates':
        load = open('/proc/loadavg').read().split()[:3]
        print('fuzz: rates, %d s a target, one job, %s; load average before: %s' % (
            args.seconds, 'committed corpora alone' if args.corpus_only else 'corpora and seeds', ' '.join(load)))
        for t in targets:
            fuzz.rate(t, args.seconds, not args.corpus_only)
        print('fuzz: load average after: %s' % ' '.join(open('/proc/loadavg').read().split()[:3]))
        return 0
    if args.command == 'merge':
        for t in targets:
            fuzz.merge_found(t)
        return 0
    if args.command == 'minimize':
        for t in targets:
            fuzz.minimize(t)
        return 0
    if args.command == 'package':
        fuzz.package(os.path.abspath(args.out))
        return 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
