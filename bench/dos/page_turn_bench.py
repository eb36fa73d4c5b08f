#!/usr/bin/env python3
"""How many retraces a forward page turn of an article takes in DOSBox at
fixed cycle counts modelling three machines, from DOSBox's own video capture.

    page_turn_bench.py BUILD/dos/DISKMAG.EXE PROBE.COM [WORK]

DOSBox records one video frame per displayed frame (per vertical retrace).
The turn is 39 steps of scrolling and drawing, each ending in a wait for the
retrace: done in time, each step changes the page area in the next frame; a
step that misses a retrace leaves a frame without a change (counted as
missed). The
probe program's calibration shows that the counting sees exactly that: its 39
steps of one and of two retraces span 39 and 77 frames (checked before every
run; three retraces gave 115 when tried).

Cycle counts: DOSBox runs about one instruction per cycle (its own guide:
3000 cycles ~ 3 MIPS). Sustained integer rates of the machines, in MIPS:
a 386SX-16 about 2.5 (16 MHz, ~4.5 clocks an instruction on its 16-bit bus,
wait states), a 386DX-33 about 8 (33 MHz, ~4 clocks), a 486DX2-66 about 25
(66 MHz internal, ~2.6 clocks with its cache). DOSBox does not slow video
memory down as an ISA VGA does, so real cards make the copies slower than
these figures show.
"""
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests'))
sys.path.insert(0, HERE)

import avi_frames  # noqa: E402
from harness import Xvfb, poll  # noqa: E402
from harness.dosbox import DosBox  # noqa: E402

MACHINES = (('386SX-16', 2500), ('386DX-33', 8000), ('486DX2-66', 25000))
PAGE_TOP, PAGE_BOTTOM = 80, 304
STEPS = 39


def page_area(picture):
    return picture.pixels[PAGE_TOP:PAGE_BOTTOM]


STATUS_INK = 0xA21414  # colour 12, (40, 5, 5): "Playing :" of the status bar


# Opening an article clears the page area, builds the pages (at 2500
# cycles 0.15 s of the bundled first article six times over, measured in
# screenshots) and only then draws them: two screenshots alike came from
# the cleared area, and the first turn's key then reached the reader before
# its own loop (its records merged with the opening's, and the recording
# held the opening's copy as well). A screen counts as settled once its page
# area has stood still for STILL_SECONDS and differs from `differs_from` in
# more lines than the mouse pointer covers (19).
STILL_SECONDS = 1.0
DIFFERENT_LINES = 40


def wait_settled(dosbox, what, differs_from=None):
    """Screenshots until the magazine screen (its status bar drawn) has a page
    area that has stood still for STILL_SECONDS and differs from
    `differs_from` in more than DIFFERENT_LINES lines; returns the page
    area."""
    last = []  # the last page area and when it was first seen

    def differs(area):
        return differs_from is None or sum(a != b for a, b in zip(area, differs_from)) > DIFFERENT_LINES

    def settled(p):
        if (p.width, p.height) != (640, 400) or STATUS_INK not in p.pixels[335]:
            return False
        area, now = page_area(p), time.monotonic()
        if not last or last[0] != area:
            last[:] = [area, now]
            return False
        return now - last[1] >= STILL_SECONDS and differs(area)
    return page_area(dosbox.wait_for_screen(what, settled, timeout=300))


def calibrate(xvfb, work, retraces):
    """Frames the probe's 39 steps of `retraces` retraces span."""
    with DosBox(xvfb, work, ['PROBE T%d' % retraces], cycles=8000) as dosbox:
        dosbox.wait_for_program('probe')
        # The probe waits 2 s after the mode change (a change of the picture
        # would end the recording) before its steps.
        dosbox.wait_for_screen('mode 0Eh', lambda p: (p.width, p.height) == (640, 400) and p.at(0, 0))
        dosbox.start_recording(video=True)
        dosbox.exit_code()
        videos = dosbox.stop_recording(video=True)
    spans = [span(v, 32, 400) for v in videos]  # below DOS's prompt
    return max(s for s in spans if s is not None)


def changes(video, top, bottom):
    """Frames with a change in lines top..bottom-1, leaving out the first (a
    key frame, all new)."""
    return [i for i in avi_frames.frames_with_changes(video, 640, 400, top, bottom) if i > 0]


def span(video, top, bottom):
    """Frames from the first to the last change in lines top..bottom-1."""
    changed = changes(video, top, bottom)
    return changed[-1] - changed[0] + 1 if changed else None


def turn(xvfb, work, exe, cycles):
    """(frames, missed) of a forward page turn at `cycles`: the frames from
    the first change of the page area to the last, and those among them in
    which the page area did not change. The first change is the pointer's
    hiding before step 1 (DOSBox's pointer stands in the page area), so a
    turn that misses no retrace spans 40 frames."""
    drive = os.path.join(work, 'c')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(drive)
    shutil.copy(exe, os.path.join(drive, 'DISKMAG.EXE'))
    for name in ('Data.000', 'Data.001', 'Data.002', 'Data.003', 'Data.004'):
        shutil.copy(os.path.join(os.path.dirname(exe), name), os.path.join(drive, name.upper()))
    with DosBox(xvfb, work, ['DISKMAG'], cycles=cycles) as dosbox:
        dosbox.wait_for_program('diskmag')
        dosbox.key('space')  # skips the intro's waits
        menu = wait_settled(dosbox, 'the contents menu')
        dosbox.key('Return')
        pages = wait_settled(dosbox, 'the first pages', menu)
        dosbox.start_recording(video=True)
        dosbox.key('Right')
        # A screenshot would end DOSBox 0.74's video recording: the recording
        # itself is watched until the page area has stood still for a second.
        video = dosbox.new_captures('.avi')[-1]

        def turned():
            changed = [i for i in avi_frames.frames_with_changes(video, 640, 400, PAGE_TOP, PAGE_BOTTOM) if i]
            frames = len(avi_frames.video_chunks(video))
            return changed and frames - changed[-1] > 70
        poll('the turn in the recording', turned, timeout=120, interval=0.5)
        dosbox.stop_recording(video=True)
    changed = changes(video, PAGE_TOP, PAGE_BOTTOM)
    frames = range(changed[0], changed[-1] + 1)
    return len(frames), len([i for i in frames if i not in changed])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    exe, probe = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.getcwd(), 'page-turn-bench')
    os.makedirs(work, exist_ok=True)
    with Xvfb() as xvfb:
        calibration_work = os.path.join(work, 'calibration')
        os.makedirs(os.path.join(calibration_work, 'c'), exist_ok=True)
        shutil.copy(probe, os.path.join(calibration_work, 'c', 'PROBE.COM'))
        for retraces in (1, 2):
            shutil.rmtree(os.path.join(calibration_work, 'captures'), ignore_errors=True)
            found = calibrate(xvfb, calibration_work, retraces)
            expected = (STEPS - 1) * retraces + 1
            print('calibration: 39 steps of %d retrace(s) span %d frames (expected %d)'
                  % (retraces, found, expected))
            if found != expected:
                sys.exit('the frame counting does not see the retraces: stopping')
        print('%-10s %7s %7s %7s' % ('machine', 'cycles', 'frames', 'missed'))
        for name, cycles in MACHINES:
            frames, missed = turn(xvfb, os.path.join(work, name), exe, cycles)
            print('%-10s %7d %7d %7d' % (name, cycles, frames, missed), flush=True)


if __name__ == '__main__':
    main()
