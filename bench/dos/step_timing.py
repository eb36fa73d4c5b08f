#!/usr/bin/env python3
"""Every step of ten forward and ten backward page turns, timed in the
emulated machine's own time, at fixed DOSBox cycle counts.

    step_timing.py BUILD [WORK] [--cycles 2500,8000,25000] [--json OUT.json]
    step_timing.py --compare BEFORE.json AFTER.json     markdown tables

BUILD is a build folder (the test command's `build` will do): the script
first brings its benchmark build of DISKMAG.EXE up to date (`cmake --build
BUILD --target diskmag_dos_step_timing magtool`). That build times
each frame step and each timer interrupt with the timer chip (channel 2 as a
free-running 1 193 182 Hz clock) and writes the figures to STEPTIME.DAT when
it ends. Those figures are in emulated time, so a busy host cannot move
them: DOSBox with fixed cycles then only runs slower than real time.

The run uses the bundled issue with a first article long enough for ten
turns (the bundled first article six times over), opens it, turns forward ten times and back ten times while DOSBox
records video, and leaves. DOSBox's video capture (one frame per retrace)
is counted as well, as a cross-check: a turn that keeps every retrace spans
40 frames (the pointer's hiding, then the 39 steps).

STEPTIME.DAT: a 56-byte header ("STEPTIM2", u16 records stored, u16 0,
u32 steps seen, u32 timer interrupts, u32 ticks in them, u32 the longest;
then of the frame waits: u32 waits, u32 ticks with interrupts held off, u32
the longest hold, u32 waits that ended with the timer's interrupt waiting,
u32 the longest of those holds, u32 pulses counted as passed under a
handler, u32 pulses not where predicted), then 8-byte records oldest first: u16 NextFrame's return address, u16 the
work ticks (from the end of the previous retrace to the wait for the next),
u16 the ticks of timer interrupts inside that work, u16 the previous step's
wait ticks. A step's work plus its wait is the time from one retrace's end
to the next: one frame, or two when it missed a retrace.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
from statistics import mean

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests'))
sys.path.insert(0, HERE)

import avi_frames  # noqa: E402
from harness import HarnessError, Xvfb, poll  # noqa: E402
from harness.dosbox import DosBox  # noqa: E402
from page_turn_bench import PAGE_BOTTOM, PAGE_TOP, changes, wait_settled  # noqa: E402

PIT_HZ = 1193182
# How long a turn may take to show in the recording before its key counts
# as lost (a turn takes under two seconds at 2500 cycles), and how often a
# lost key is pressed again.
TURN_SHOWS_WITHIN = 30
KEY_TRIES = 3
HEADER_BYTES = 56
STEPS = 39
TURNS = 10
FIRST_ARTICLE = 'Welcome aboard'
LINES_PER_PAGE = 11
COPIES = 6


def long_issue_source(source):
    """The issue source with the first article repeated COPIES times, each
    copy padded with empty lines to whole page pairs, so that every line
    keeps its place on a left or right page."""
    lines = open(source, encoding='utf-8').read().split('\n')
    start = lines.index('=== article: ' + FIRST_ARTICLE) + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith('=== '))
    body = lines[start:end]
    while body and body[-1] == '':
        body.pop()
    pair = 2 * LINES_PER_PAGE
    body += [''] * (-len(body) % pair)
    return '\n'.join(lines[:start] + body * COPIES + lines[end:])


def prepare_drive(build, work):
    drive = os.path.join(work, 'c')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(drive)
    shutil.copy(os.path.join(build, 'dos', 'step-timing', 'DISKMAG.EXE'), os.path.join(drive, 'DISKMAG.EXE'))
    for n in ('001', '002', '003', '004'):
        shutil.copy(os.path.join(build, 'dos', 'Data.' + n), os.path.join(drive, 'DATA.' + n))
    source = os.path.join(work, 'issue.txt')
    here_root = os.path.join(HERE, '..', '..')
    with open(source, 'w', encoding='utf-8') as f:
        f.write(long_issue_source(os.path.join(here_root, 'issue', 'issue.txt')))
    subprocess.run([os.path.join(build, 'magtool'), 'text', 'pack', source, '-o', os.path.join(drive, 'DATA.000')],
                   check=True)


def read_records(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'STEPTIM2':
        raise ValueError('%s: not a step timing file' % path)
    (stored, _, steps, interrupts, interrupt_ticks, longest, waits, held, longest_hold, timer_delayed,
     longest_delay, passed, not_there) = struct.unpack('<HHIIIIIIIIIII', data[8:HEADER_BYTES])
    records = [struct.unpack('<HHHH', data[HEADER_BYTES + 8 * i:HEADER_BYTES + 8 + 8 * i]) for i in range(stored)]
    return {'steps': steps, 'interrupts': interrupts, 'interrupt_ticks': interrupt_ticks,
            'longest_interrupt': longest, 'waits': waits, 'held_ticks': held, 'longest_hold': longest_hold,
            'timer_delayed': timer_delayed, 'longest_timer_delay': longest_delay, 'pulses_passed': passed,
            'pulses_not_there': not_there, 'records': records}


def turns_in(records):
    """The turns, in order: each a run of 39 records between two frames of
    the reader's own loop (the most frequent call site; the compiler may
    split the turn's loop into several call sites), with the record after
    it, which holds the last step's copy to the screen."""
    callers = [r[0] for r in records]
    idle = max(set(callers), key=callers.count)
    turns = []
    i = 0
    while i < len(records):
        if callers[i] == idle:
            i += 1
            continue
        j = i
        while j < len(records) and callers[j] != idle:
            j += 1
        if j - i == STEPS and i > 0 and j < len(records):
            turns.append(records[i:j + 1])
        i = j
    return turns


def runs_outside_idle(records):
    """The lengths of the runs of records between frames of the reader's
    own loop, for a message when the turns are not all found."""
    callers = [r[0] for r in records]
    idle = max(set(callers), key=callers.count)
    runs, length = [], 0
    for c in callers + [idle]:
        if c != idle:
            length += 1
        elif length:
            runs.append(length)
            length = 0
    return runs


def ms(ticks):
    return 1000.0 * ticks / PIT_HZ


def step_table(turns):
    """Per step (1..39, and 40: the last copy, in the reader's next frame):
    work mean and maximum, timer interrupt time mean, in ms; missed
    retraces over the turns."""
    frame = 1000.0 / 70.086
    rows = []
    for s in range(STEPS + 1):
        works, isrs, missed = [], [], 0
        for turn in turns:
            caller, work, isr, _ = turn[s]
            works.append(ms(work))
            isrs.append(ms(isr))
            if s < STEPS:
                interval = ms(work + turn[s + 1][3])
                missed += max(0, round(interval / frame) - 1)
        rows.append({'step': s + 1, 'work_mean': mean(works), 'work_max': max(works),
                     'isr_mean': mean(isrs), 'isr_max': max(isrs), 'missed': missed})
    return rows


def capture_turns(video):
    """(frames, missed) of every turn in the video: runs of frames that
    change the page area, at most 4 frames apart (a step that misses
    retraces leaves 1 to 3 frames without a change), of at least 10."""
    changed = changes(video, PAGE_TOP, PAGE_BOTTOM)
    groups = []
    for i in changed:
        if groups and i - groups[-1][-1] <= 4:
            groups[-1].append(i)
        else:
            groups.append([i])
    return [(g[-1] - g[0] + 1, (g[-1] - g[0] + 1) - len(g)) for g in groups if len(g) >= 10]


def run(xvfb, build, work, cycles):
    prepare_drive(build, work)
    with DosBox(xvfb, work, ['DISKMAG'], cycles=cycles) as dosbox:
        dosbox.wait_for_program('diskmag')
        dosbox.key('space')  # skips the intro's waits
        menu = wait_settled(dosbox, 'the contents menu')
        dosbox.key('Return')
        wait_settled(dosbox, 'the first pages', menu)
        captured = []
        # One recording a turn: a short file is quick to read again while
        # the turn is watched.
        for number, key in enumerate(['Right'] * TURNS + ['Left'] * TURNS, 1):
            dosbox.start_recording(video=True)
            video = dosbox.new_captures('.avi')[-1]

            def turned():
                changed = changes(video, PAGE_TOP, PAGE_BOTTOM)
                frames = len(avi_frames.video_chunks(video))
                return changed and frames - changed[-1] > 35
            for attempt in range(1, KEY_TRIES + 1):
                dosbox.key(key)
                try:
                    poll('the turn in the recording', turned, timeout=TURN_SHOWS_WITHIN, interval=0.5)
                    break
                except HarnessError:
                    if attempt == KEY_TRIES:
                        raise
                    print('dosbox: turn %d: the key %s was lost (no turn in the recording after %d s); '
                          'pressing it again' % (number, key, TURN_SHOWS_WITHIN), flush=True)
            dosbox.stop_recording(video=True)
            captured += capture_turns(video)
        dosbox.key('Escape')
        wait_settled(dosbox, 'the contents menu again')
        dosbox.key('Escape')
        code = dosbox.exit_code(timeout=300)
    if code != 0:
        raise RuntimeError('DISKMAG ended with %d' % code)
    data = read_records(os.path.join(work, 'c', 'STEPTIME.DAT'))
    turns = turns_in(data['records'])
    if len(turns) != 2 * TURNS:
        raise RuntimeError('found %d turns of %d steps in the records, expected %d; the runs of steps outside '
                           'the reader\'s loop were %s long' % (len(turns), STEPS, 2 * TURNS,
                                                                runs_outside_idle(data['records'])))
    forward, backward = turns[:TURNS], turns[TURNS:]
    return {'cycles': cycles, 'forward': step_table(forward), 'backward': step_table(backward),
            'capture': captured, 'interrupts': data['interrupts'],
            'interrupt_ms_mean': ms(data['interrupt_ticks']) / max(1, data['interrupts']),
            'interrupt_ms_longest': ms(data['longest_interrupt']),
            'waits': data['waits'], 'held_ms_mean': ms(data['held_ticks']) / max(1, data['waits']),
            'held_ms_longest': ms(data['longest_hold']), 'timer_delayed': data['timer_delayed'],
            'timer_delay_ms_longest': ms(data['longest_timer_delay']),
            'pulses_passed': data['pulses_passed'], 'pulses_not_there': data['pulses_not_there']}


def print_result(result, out=sys.stdout):
    c = result['cycles']
    cap = result['capture']
    print('\n### %d cycles\n' % c, file=out)
    print('capture: %d turns, frames %s, frames without a change %s' % (
        len(cap), [f for f, _ in cap], [m for _, m in cap]), file=out)
    print('timer interrupts: %d, mean %.3f ms, longest %.3f ms\n' % (
        result['interrupts'], result['interrupt_ms_mean'], result['interrupt_ms_longest']), file=out)
    if 'waits' in result:
        print('frame waits: %d, interrupts held off %.3f ms mean, %.3f ms longest; timer interrupt waiting at '
              'the end of %d of them, delayed by at most %.3f ms; pulses counted under a handler %d, '
              'not where predicted %d\n' % (
                  result['waits'], result['held_ms_mean'], result['held_ms_longest'], result['timer_delayed'],
                  result['timer_delay_ms_longest'], result['pulses_passed'], result['pulses_not_there']),
              file=out)
    print('| step | fwd work mean | fwd work max | fwd timer | fwd missed | back work mean | back work max '
          '| back timer | back missed |', file=out)
    print('|---:|---:|---:|---:|---:|---:|---:|---:|---:|', file=out)
    for f, b in zip(result['forward'], result['backward']):
        print('| %s | %.2f | %.2f | %.2f | %s | %.2f | %.2f | %.2f | %s |' % (
            f['step'] if f['step'] <= STEPS else 'copy', f['work_mean'], f['work_max'], f['isr_mean'],
            f['missed'] if f['step'] <= STEPS else '', b['work_mean'], b['work_max'], b['isr_mean'],
            b['missed'] if b['step'] <= STEPS else ''), file=out)
    steps = [r for r in result['forward'] + result['backward'] if r['step'] <= STEPS]
    print('\nlongest step work %.2f ms (%.0f %% of a frame), missed retraces %d' % (
        max(r['work_max'] for r in steps), 100 * max(r['work_max'] for r in steps) / (1000 / 70.086),
        sum(r['missed'] for r in steps)), file=out)


def compare(before_path, after_path, out=sys.stdout):
    """Markdown tables of two runs' --json files side by side, per cycle
    count: each step's work (mean/max over the ten turns, ms), the timer
    interrupts' time inside it (mean, ms) and the missed retraces."""
    before = {r['cycles']: r for r in json.load(open(before_path))}
    after = {r['cycles']: r for r in json.load(open(after_path))}
    for cycles in sorted(before):
        b, a = before[cycles], after[cycles]
        print('\n#### %d cycles\n' % cycles, file=out)
        print('| step | before: forward work | backward work | timer | missed | after: forward work '
              '| backward work | timer | missed |', file=out)
        print('|---:|---:|---:|---:|---:|---:|---:|---:|---:|', file=out)
        for i in range(STEPS + 1):
            cells = []
            for run in (b, a):
                f, k = run['forward'][i], run['backward'][i]
                cells += ['%.2f / %.2f' % (f['work_mean'], f['work_max']),
                          '%.2f / %.2f' % (k['work_mean'], k['work_max']),
                          '%.2f' % ((f['isr_mean'] + k['isr_mean']) / 2),
                          '%d' % (f['missed'] + k['missed']) if i < STEPS else '']
            print('| %s | %s |' % (i + 1 if i < STEPS else 'copy', ' | '.join(cells)), file=out)
        for name, run in (('before', b), ('after', a)):
            steps = [r for r in run['forward'] + run['backward'] if r['step'] <= STEPS]
            print('\n%s: longest work %.2f ms, mean %.2f ms; missed retraces %d (capture: %d, turns of %s frames); '
                  'timer interrupt mean %.3f ms, longest %.3f ms' % (
                      name, max(r['work_max'] for r in steps), mean(r['work_mean'] for r in steps),
                      sum(r['missed'] for r in steps), sum(m for _, m in run['capture']),
                      '/'.join(str(f) for f in sorted({f for f, _ in run['capture']})),
                      run['interrupt_ms_mean'], run['interrupt_ms_longest']), file=out)
            if 'waits' in run:
                print('%s: interrupts held off by the frame wait %.3f ms mean, %.3f ms longest; the timer\'s '
                      'interrupt delayed at %d of %d waits, by at most %.3f ms; pulses counted under a handler '
                      '%d, not where predicted %d' % (
                          name, run['held_ms_mean'], run['held_ms_longest'], run['timer_delayed'], run['waits'],
                          run['timer_delay_ms_longest'], run['pulses_passed'], run['pulses_not_there']), file=out)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--compare':
        compare(sys.argv[2], sys.argv[3])
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build')
    parser.add_argument('work', nargs='?', default=os.path.join(os.getcwd(), 'step-timing-bench'))
    parser.add_argument('--cycles', default='2500,8000,25000')
    parser.add_argument('--json')
    args = parser.parse_args()
    subprocess.run(['cmake', '--build', args.build, '-j2', '--target', 'diskmag_dos_step_timing', 'magtool'],
                   check=True, stdout=subprocess.DEVNULL)
    results = []
    with Xvfb() as xvfb:
        for cycles in (int(c) for c in args.cycles.split(',')):
            result = run(xvfb, os.path.abspath(args.build), os.path.join(args.work, str(cycles)), cycles)
            print_result(result)
            sys.stdout.flush()
            results.append(result)
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)


if __name__ == '__main__':
    main()
