#!/usr/bin/env python3
"""The window's processor time under Xvfb (no graphics processor).

Runs `diskmag --scale 2` on the bundled issue in a private Xvfb with SDL's
dummy audio driver (which takes sound at the real rate), skips the intro,
and reads the process's own processor time (user + system, from
/proc/PID/stat) over 30 s of the contents menu with music and over a run
of page turns (two forward and two back every two seconds). Once for each
way of drawing: SDL's software renderer as asked for with SDL_RENDER_DRIVER,
what the program picks by itself, and SDL's OpenGL renderer (Mesa's
software rasteriser under Xvfb).

    bench/window/window_cpu.py build-dir/diskmag [--seconds 30] [--only NAME]

Processor time, not wall time: other work on the machine does not count,
but it is reported (load average and processor count) beside the figures.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'external', 'window'))
from x_display import Display, poll, xdotool  # noqa: E402

VARIANTS = [
    ('software renderer', {'SDL_RENDER_DRIVER': 'software'}),
    ("program's choice", {}),
    ('OpenGL renderer', {'SDL_RENDER_DRIVER': 'opengl'}),
]
CLOCK_TICKS = os.sysconf('SC_CLK_TCK')


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def measure(diskmag, display, extra_env, seconds):
    env = display.env(dict(extra_env, SDL_AUDIODRIVER='dummy'))
    program = subprocess.Popen([diskmag, '--scale', '2'], env=env, stderr=subprocess.PIPE,
                               stdout=subprocess.DEVNULL)
    try:
        window = []

        def found():
            window[:] = xdotool(display, 'search', '--onlyvisible', '--pid', str(program.pid)).split()
            return bool(window)
        poll('the diskmag window', found, 30)
        xdotool(display, 'windowfocus', window[0])
        time.sleep(2)
        xdotool(display, 'key', 'space')  # cuts the intro short
        time.sleep(8)  # the magazine screen builds up (fade, pause, texture)

        start = cpu_seconds(program.pid)
        began = time.monotonic()
        time.sleep(seconds)
        menu = (cpu_seconds(program.pid) - start) / (time.monotonic() - began)

        start = cpu_seconds(program.pid)
        began = time.monotonic()
        turns = 0
        while time.monotonic() - began < seconds:
            # Right moves the bar to the right page, Right again turns
            # forward; Left, Left turns back.
            for key in ('Right', 'Right', 'Left', 'Left'):
                xdotool(display, 'key', key)
                time.sleep(0.5)
            turns += 2
        turning = (cpu_seconds(program.pid) - start) / (time.monotonic() - began)
        return menu, turning, turns
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('diskmag')
    parser.add_argument('--seconds', type=float, default=30)
    parser.add_argument('--only', help='run only the variant whose name contains this')
    args = parser.parse_args()
    load = open('/proc/loadavg').read().split()[:3]
    print('machine: %d processors, load average %s at the start' % (os.cpu_count(), ' '.join(load)))
    print('%-20s %12s %16s' % ('drawing', 'menu+music', 'page turns'))
    display = Display()
    try:
        for name, extra in VARIANTS:
            if args.only and args.only not in name:
                continue
            menu, turning, turns = measure(args.diskmag, display, extra, args.seconds)
            print('%-20s %11.1f%% %15.1f%%   (%d turns; %% of one core)' % (name, 100 * menu, 100 * turning, turns))
            sys.stdout.flush()
    finally:
        display.close()
    load = open('/proc/loadavg').read().split()[:3]
    print('load average %s at the end' % ' '.join(load))


if __name__ == '__main__':
    main()
