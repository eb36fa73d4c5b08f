#!/usr/bin/env python3
"""Headless throughput and start-up time.

Throughput: `diskmag --headless` on the bundled issue through a browse
script (the intro cut short, then the contents menu and an article, a key
every two seconds, the music playing all the while) for 3 000 virtual
seconds, three ways: with the card and --wav (a listener: the card mixes),
with the card and no listener (it does not mix), and without the card
(--no-gus). Reports virtual seconds per processor second (user + system of
the run).

Start-up: the median wall time of `diskmag --headless --max-seconds 0.1`,
of `diskmag --help`, of `magtool --help` (the magtool beside diskmag) and
of /bin/true, over many runs each, and the shared libraries a headless run
maps.

    bench/headless/headless_bench.py BUILD/diskmag [--seconds 3000] [--runs 41]

Processor time, not wall time, for the throughput: other work on the
machine does not count, but the load average is printed beside the figures.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def browse_script(seconds):
    lines = ['# the intro cut short, then the menu and an article, over and over',
             '300 key Space', '1500 key Space', '3000 key Space']
    cycle = ['Down', 'Enter', 'Right', 'Right', 'Left', 'Escape']
    t = 20000
    while t + 2000 * len(cycle) < seconds * 1000:
        for key in cycle:
            lines.append('%d key %s' % (t, key))
            t += 2000
    return '\n'.join(lines) + '\n'


def cpu_of(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode not in (0, 124):  # 124: --max-seconds ran out
        sys.exit('%s failed (%d): %s' % (' '.join(command), done.returncode, done.stderr.decode()))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def median_wall(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def mapped_libraries(diskmag):
    """The shared objects the dynamic linker loads for a headless run."""
    env = dict(os.environ, LD_DEBUG='files')
    done = subprocess.run([diskmag, '--headless', '--max-seconds', '0.1'], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    names = set()
    for line in done.stderr.decode(errors='replace').splitlines():
        if 'file=' in line and 'generating link map' in line:
            names.add(line.split('file=')[1].split()[0].rstrip(';'))
    return sorted(names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('diskmag')
    parser.add_argument('--seconds', type=int, default=3000)
    parser.add_argument('--runs', type=int, default=41)
    parser.add_argument('--only', choices=['throughput', 'startup'])
    args = parser.parse_args()
    diskmag = os.path.abspath(args.diskmag)
    print('load average before: %s (%d processors)' % (open('/proc/loadavg').read().strip(), os.cpu_count()))
    with tempfile.TemporaryDirectory(prefix='diskmag-headless-bench-') as work:
        if args.only != 'startup':
            script = os.path.join(work, 'browse.txt')
            with open(script, 'w') as f:
                f.write(browse_script(args.seconds))
            base = [diskmag, '--headless', '--script', script, '--max-seconds', str(args.seconds)]
            print('\n%d virtual seconds of browsing' % args.seconds)
            print('%-34s %10s %14s' % ('run', 'CPU s', 'virtual s / CPU s'))
            for name, extra in [('card, --wav (mixing)', ['--wav', os.path.join(work, 'out.wav')]),
                                ('card, no listener', []),
                                ('no card (--no-gus)', ['--no-gus'])]:
                cpu = cpu_of(base + extra)
                print('%-34s %10.3f %14.0f' % (name, cpu, args.seconds / cpu), flush=True)
                wav = os.path.join(work, 'out.wav')
                if os.path.exists(wav):
                    os.remove(wav)
        if args.only != 'throughput':
            print('\nstart-up, median wall time of %d runs' % args.runs)
            for name, command in [('diskmag --headless --max-seconds 0.1',
                                   [diskmag, '--headless', '--max-seconds', '0.1']),
                                  ('diskmag --help', [diskmag, '--help']),
                                  ('magtool --help', [os.path.join(os.path.dirname(diskmag), 'magtool'), '--help']),
                                  ('/bin/true', ['/bin/true'])]:
                print('%-40s %8.2f ms' % (name, 1000 * median_wall(command, args.runs)), flush=True)
            libraries = mapped_libraries(diskmag)
            print('shared libraries a headless run loads: %d' % len(libraries))
            for name in libraries:
                print('  ' + name)
    print('\nload average after: %s' % open('/proc/loadavg').read().strip())


if __name__ == '__main__':
    main()
