#!/usr/bin/env python3
"""How fast a whole session becomes a video, against the session's length.

Runs `diskmag --headless` on the bundled issue with a script of a whole
session (the intro, every pair of the contents, three articles turned
through, every tune, the exit), about three minutes of virtual time, on two
processors (taskset), and records it

  mp4       1280x960 H.264 + AAC, with the WAV beside it
  lossless  the lossless MKV at the magazine's own size (640x400)

For each: the wall time, the ratio of the session's length to it (how many
times faster than real time), the file sizes and the peak resident memory
of the process. With --minutes N it also records N virtual minutes of the
contents menu as MP4 and WAV, for the peak memory of a long session.

    bench/video/video_bench.py build/diskmag [--cpus 0,1] [--minutes 10]

The machine may be shared: the load average is printed beside the figures.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def session_script(path):
    steps = []
    t = 6000  # the intro plays; a key then cuts the rest short
    steps.append((t, 'key Space'))
    t = 20000
    for _ in range(40):  # down the contents, through every pair of pages
        steps.append((t, 'key Down'))
        t += 800
    for _ in range(40):
        steps.append((t, 'key Up'))
        t += 300
    for article in range(3):  # three articles, turned through and back
        for _ in range(2 if article else 1):
            steps.append((t, 'key Down'))
            t += 800
        steps.append((t, 'key Enter'))
        t += 2000
        for key in ['Right'] * 4 + ['Left'] * 2:
            steps.append((t, 'key ' + key))
            t += 1500
        steps.append((t, 'key Escape'))
        t += 2000
    for tune in ['F1', 'F2', 'F3']:  # every tune
        steps.append((t, 'key ' + tune))
        t += 20000
    steps.append((t, 'key Escape'))  # the exit sequence; the program ends
    with open(path, 'w') as f:
        for ms, action in steps:
            f.write('%d %s\n' % (ms, action))


def run(diskmag, cpus, args, cwd):
    """Wall seconds and peak resident kilobytes of one headless run."""
    start = time.monotonic()
    process = subprocess.Popen(['taskset', '-c', cpus, diskmag, '--headless'] + args, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    err = process.stderr.read().decode()
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 124):
        sys.exit('diskmag %s failed (%d): %s' % (' '.join(args), code, err))
    return wall, usage.ru_maxrss


def wav_seconds(path):
    with open(path, 'rb') as f:
        head = f.read(44)
    rate = int.from_bytes(head[24:28], 'little')
    return int.from_bytes(head[40:44], 'little') / 4 / rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('diskmag')
    parser.add_argument('--cpus', default='0,1')
    parser.add_argument('--minutes', type=float, default=0)
    args = parser.parse_args()
    diskmag = os.path.abspath(args.diskmag)
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, 'session.txt')
        session_script(script)
        cases = [('mp4', ['--video', 'session.mp4', '--wav', 'session.wav'], ['session.mp4', 'session.wav']),
                 ('lossless', ['--video', 'native.mkv', '--video-lossless', '--video-size', '640x400'],
                  ['native.mkv'])]
        session = None
        print('processors %s of %d; load average before: %s' % (args.cpus, os.cpu_count(), os.getloadavg()))
        for name, extra, files in cases:
            wall, peak = run(diskmag, args.cpus, ['--script', script] + extra, work)
            if session is None:
                session = wav_seconds(os.path.join(work, 'session.wav'))
                print('session: %.1f s of virtual time' % session)
            sizes = ', '.join('%s %.1f MB' % (f, os.path.getsize(os.path.join(work, f)) / 1e6) for f in files)
            print('%-9s %6.1f s wall, %5.1f times real time, peak %.0f MB resident; %s; load %s' %
                  (name, wall, session / wall, peak / 1024, sizes, '%.2f %.2f %.2f' % os.getloadavg()))
        if args.minutes:
            seconds = args.minutes * 60
            wall, peak = run(diskmag, args.cpus, ['--video', 'long.mp4', '--wav', 'long.wav', '--max-seconds',
                                                  '%g' % seconds], work)
            print('%g virtual minutes of the contents as MP4 + WAV: %.1f s wall, %.1f times real time, peak %.0f MB'
                  ' resident; long.mp4 %.1f MB; load %s' %
                  (args.minutes, wall, seconds / wall, peak / 1024, os.path.getsize(os.path.join(work, 'long.mp4')) / 1e6,
                   '%.2f %.2f %.2f' % os.getloadavg()))


if __name__ == '__main__':
    main()
