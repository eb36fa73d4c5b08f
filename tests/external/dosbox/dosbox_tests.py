#!/usr/bin/env python3
"""DOS programs in DOSBox 0.74 under Xvfb, compared with the hardware facts
and with our emulated PC (the headless front end on the same keys).

    dosbox_tests.py --probe PROBE.COM --font rom_font.cpp --work DIR
                    [--exe DISKMAG.EXE --diskmag BUILD/diskmag] [unittest args]

Where DOSBox 0.74 itself departs from the hardware, the test says so where
it meets it (see KNOWN DOSBOX DIFFERENCES in the magazine tests).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))

import screens  # noqa: E402
from harness import HarnessError, Xvfb  # noqa: E402
from harness.dosbox import DosBox, errorlevel_ladder  # noqa: E402
from wav_sound import Sound  # noqa: E402

ARGS = None


def widen(v):
    """A 6-bit DAC component as the VGA puts it out (8 bits)."""
    return (v << 2) | (v >> 4)


def dac_rgb(r, g, b):
    return widen(r) << 16 | widen(g) << 8 | widen(b)


def fresh_folder(name):
    path = os.path.join(ARGS.work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(os.path.join(path, 'c'))
    return path


def install_probe(work, font):
    shutil.copy(ARGS.probe, os.path.join(work, 'c', 'PROBE.COM'))
    with open(os.path.join(work, 'c', 'FONT.BIN'), 'wb') as f:
        f.write(font)


class HarnessTest(unittest.TestCase):
    """The harness on a program of our own whose output is known: screenshot
    geometry and colours, keys, the sound recording and the exit code."""

    def test_probe_screens_sound_and_exit_code(self):
        font = screens.read_rom_font(ARGS.font)
        work = fresh_folder('harness')
        install_probe(work, font)
        with Xvfb() as xvfb, DosBox(xvfb, work, ['PROBE F', 'PROBE S']) as dosbox:
            dosbox.wait_for_program('probe')
            text = dosbox.wait_for_screen('the probe text', lambda p: screens.read_text_screen(p, font)[0]
                                          .startswith('PROBE TEXT SCREEN'))
            # The glyphs are the emulated PC's own, loaded by PROBE F.
            self.assertEqual((text.width, text.height), (640, 400))
            dosbox.start_recording()
            dosbox.key('space')
            picture = dosbox.wait_for_screen('mode 0Eh', lambda p: (p.width, p.height) == (640, 400)
                                             and p.at(0, 0) != 0)
            # 400 distinct lines: plane 0 fills lines 0-199, plane 1 the left
            # half of each byte from line 100 on. Colours through the DAC.
            red, green, grey = dac_rgb(63, 0, 0), dac_rgb(0, 42, 21), dac_rgb(10, 20, 30)
            for (x, y, colour) in [(0, 0, red), (7, 99, red), (0, 100, grey), (4, 100, red),
                                   (0, 199, grey), (0, 200, green), (4, 200, 0), (635, 399, green), (639, 399, 0)]:
                self.assertEqual(picture.at(x, y), colour, 'pixel (%d, %d)' % (x, y))
            dosbox.key('space')  # the tone starts
            dosbox.wait_for_screen('the tone', lambda p: True)
            # A second of it, so that the half second measured is all tone.
            dosbox.wait_for_recorded_sound(dosbox.recorded_seconds() + 1)
            dosbox.key('space')
            wav = dosbox.stop_recording()[-1]
            self.assertEqual(dosbox.exit_code(), 7)
        sound = Sound(wav)
        start = sound.first_sound()
        self.assertIsNotNone(start, 'the recording is silent')
        # 100 samples a period at 44.1 kHz, one sample a step.
        self.assertAlmostEqual(sound.frequency(start, start + 22050), 441.0, delta=1.0)
        # Volume E000h is 1/4 of full scale and the sample byte 40h is half:
        # 4096; pan 7 gives 0.730 left and 0.683 right (the card's pan law).
        left, right = max(sound.left), max(sound.right)
        self.assertAlmostEqual(left, 4096 * 0.730, delta=4096 * 0.02)
        self.assertAlmostEqual(right, 4096 * 0.683, delta=4096 * 0.02)


# The key sequence of a session, in virtual milliseconds for the headless
# run. The times leave each screen ample time to settle on our emulated PC;
# DOSBox gets each key only once its screen matches the host's.
SESSION_SCRIPT = """
{banner}
{intro}
40000 shot menu.png
40100 key Enter
42000 shot article-1.png
42100 key Right
44000 shot article-3.png
44100 key Escape
45000 key 3
46000 shot scheme-3.png
46100 key Escape
"""
# The banner stands until the first module is loaded, then the melt lowers
# every character once a frame for 122 frames. DOSBox's screenshots come at
# their own moments, so each must equal one of the host's screens of that
# time: a shot every 7 ms (half a frame) of the first two seconds.
BANNER_SHOTS = '\n'.join('%d shot banner-%04d.png' % (t, t) for t in range(0, 2000, 7))
# Then the title on the 320x200 screen: after its fade-in and after each cue
# of the start-up tune, a line stands still until the next cue (half a
# second or more). A shot every 50 ms finds those screens.
INTRO_SHOTS = '\n'.join('%d shot intro-%05d.png' % (t, t) for t in range(2000, 12000, 50))
INTRO_STILL_SHOTS = 6  # a screen in this many shots in a row stands still


STATUS_INK = 0xA21414  # colour 12, (40, 5, 5): "Playing :" of the status bar


def cursor_mask(x, y, a, b):
    """The text cursor blinks: after a line end it stands in column 0, on
    cell lines 13 and 14."""
    return x < 8 and y % 16 in (13, 14)


def copy_issue(drive, leave_out=()):
    shutil.copy(ARGS.exe, os.path.join(drive, 'DISKMAG.EXE'))
    folder = os.path.dirname(ARGS.exe)
    for name in ('Data.000', 'Data.001', 'Data.002', 'Data.003', 'Data.004'):
        if name not in leave_out:
            shutil.copy(os.path.join(folder, name), os.path.join(drive, name.upper()))


def run_host(work, script, issue, wav=None):
    """The headless front end on `script`; returns (exit code, console text)."""
    with open(os.path.join(work, 'script.txt'), 'w') as f:
        f.write(script)
    command = [ARGS.diskmag, '--headless', '--issue', issue, '--script', os.path.join(work, 'script.txt'),
               '--shots', os.path.join(work, 'host'), '--max-seconds', '120']
    if wav:
        command += ['--wav', wav]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return done.returncode, done.stdout.decode('utf-8', 'replace')


class TitleStagesMissed(AssertionError):
    """DOSBox's screenshots did not show every still screen of the title in order."""


class MagazineTest(unittest.TestCase):
    """DISKMAG.EXE in DOSBox against diskmag --headless on the same keys.

    KNOWN DOSBOX DIFFERENCES (DOSBox 0.74 against the hardware):
    - its S3 card draws mode 03h with 8-dot cells (640x400); a VGA shows
      9-dot cells (720x400), as our PC does. The host's shot is narrowed.
    - its mouse driver reports version 8.05, ours a version 7 driver. Both
      pass the magazine's test for 7 or later, so the banners agree.
    - its mouse driver has no function 28h (set video mode): the pointer
      stays in the 640x200 geometry of mode 0Eh, at its centre (320, 100);
      a driver that takes mode 12h, as ours does, centres it at (320, 240).
      Both pointers are masked (screens.POINTERS).
    - its UltraSound is said to make current volumes below about 2FC0h
      silent where the card is only quiet, and to ignore the pan. Neither
      shows here: every loud note of the host's recording has its onset in
      DOSBox's, and the probe's tone at pan 7 comes out at the card's pan law
      (HarnessTest).
    The ROM font is an input like the data files: PROBE F gives DOSBox our
    PC's 8x16 glyphs, so both draw the same pixels.
    """

    def prepare(self, name, leave_out=()):
        work = fresh_folder(name)
        font = screens.read_rom_font(ARGS.font)
        install_probe(work, font)
        copy_issue(os.path.join(work, 'c'), leave_out)
        issue = os.path.join(work, 'issue')
        os.makedirs(issue)
        for entry in os.listdir(os.path.join(work, 'c')):
            if entry.startswith('DATA.'):
                shutil.copy(os.path.join(work, 'c', entry), os.path.join(issue, 'Data.' + entry[5:]))
        return work, font, issue

    def wait_same(self, dosbox, work, name, host):
        """Takes DOSBox screenshots until one equals the host's magazine
        screen `host` outside what timing decides (screens.magazine_mask, from
        that screenshot's own palette)."""
        def same(p):
            return p.palette is not None and not screens.differences(p, host, screens.magazine_mask(p.palette))
        try:
            return dosbox.wait_for_screen(name, same)
        except Exception:
            last = screens.read_png_file(sorted(dosbox.taken)[-1])
            found = screens.differences(last, host, screens.magazine_mask(last.palette or [0] * 256))
            self.fail('%s: DOSBox never showed the host\'s screen; last differences: %s (kept in %s)'
                      % (name, screens.describe(found), work))

    @staticmethod
    def matches_one_of(picture, paths, allowed):
        """Whether picture equals one of the host's text screens in `paths`
        (in time order, read only as far as needed; equal files once)."""
        seen = set()
        for path in paths:
            with open(path, 'rb') as f:
                data = f.read()
            if data in seen:
                continue
            seen.add(data)
            if not screens.differences(picture, screens.narrow_text_cells(screens.read_png_file(path)), allowed):
                return True
        return False

    def test_session_matches_the_emulated_pc(self):
        # The title's still screens are caught by screenshots taken in real
        # time; a screenshot that comes late can miss one (TitleStagesMissed).
        # Like every test that follows real time, this one gets the suite's
        # one second try (scripts/run-tests.sh), which says so in its output;
        # a title that differs from the host's fails both.
        self.session_matches_the_emulated_pc()

    def session_matches_the_emulated_pc(self):
        work, font, issue = self.prepare('session')
        host_wav = os.path.join(work, 'host.wav')
        code, _ = run_host(work, SESSION_SCRIPT.format(banner=BANNER_SHOTS, intro=INTRO_SHOTS), issue, host_wav)
        self.assertEqual(code, 0)
        shot = lambda name: screens.read_png_file(os.path.join(work, 'host', name))  # noqa: E731
        banners = sorted(os.path.join(work, 'host', name) for name in os.listdir(os.path.join(work, 'host'))
                         if name.startswith('banner-'))

        stages = self.title_stages(os.path.join(work, 'host'))

        with Xvfb() as xvfb, DosBox(xvfb, work, ['PROBE F', 'PROBE W', 'DISKMAG'],
                                    clock_check=True) as dosbox:
            dosbox.wait_for_program('probe')
            dosbox.start_recording()
            dosbox.key('space')
            dosbox.wait_for_program('diskmag')
            # The first shot that shows the banner's first line.
            seen = dosbox.wait_for_screen('the banner', lambda p: p.width == 640 and screens.read_text_screen(
                p, font)[0].strip())
            # The title's screens come and go while the banner is compared.
            self.check_title_stages(dosbox, stages)
            self.assertTrue(self.matches_one_of(seen, banners, cursor_mask),
                            'the banner or its melt differs from every host screen of its time')
            self.wait_same(dosbox, work, 'menu', shot('menu.png'))
            dosbox.key('Return')
            self.wait_same(dosbox, work, 'article pages 1 and 2', shot('article-1.png'))
            dosbox.key('Right')
            self.wait_same(dosbox, work, 'article pages 3 and 4', shot('article-3.png'))
            dosbox.key('Escape', '3')
            self.wait_same(dosbox, work, 'menu in scheme 3', shot('scheme-3.png'))
            # Leaving stops the music: not before the ten seconds of the tune
            # that are compared (its first note comes a second or two in).
            dosbox.wait_for_recorded_sound(14)
            dosbox.key('Escape')
            # The end screen's rows 0-22; DOSBox's prompt follows on row 23.
            end = screens.crop(screens.narrow_text_cells(shot('final.png')), 0, 23 * 16)
            dosbox.wait_for_screen('the end screen', lambda p: (p.width, p.height) == (640, 400) and not
                                   screens.differences(screens.crop(p, 0, 23 * 16), end))
            self.assertEqual(dosbox.exit_code(), 0)
            self.assertEqual(dosbox.exit_code(name='CLOCK.TXT'), 0, 'the BIOS clock stopped after the magazine')
            dos_wav = dosbox.stop_recording()[-1]
        self.check_tune(Sound(host_wav), Sound(dos_wav))

    @staticmethod
    def title_stages(folder):
        """The host's still 320x200 screens of the title, in order: those
        that stand in INTRO_STILL_SHOTS shots in a row."""
        stages, run, last = [], 0, None
        for name in sorted(n for n in os.listdir(folder) if n.startswith('intro-')):
            picture = screens.read_png_file(os.path.join(folder, name))
            if (picture.width, picture.height) != (320, 200):
                run, last = 0, None
                continue
            run = run + 1 if last is not None and picture.pixels == last.pixels else 1
            last = picture
            if run == INTRO_STILL_SHOTS:
                stages.append(picture)
        return stages

    def check_title_stages(self, dosbox, stages):
        """DOSBox shows each still screen of the title, in order, as the
        host does (both at 320x200). Screenshots go on until every stage
        has been seen, or one has and the magazine's status bar is up."""
        self.assertGreaterEqual(len(stages), 5, 'the host run shows too few title screens')
        seen = []

        def next_stage(p):
            for i, stage in enumerate(stages):
                if i not in seen and not screens.differences(p, stage):
                    seen.append(i)
            magazine = (p.width, p.height) == (640, 400) and STATUS_INK in p.pixels[335]
            return len(seen) == len(stages) or (magazine and seen)
        try:
            dosbox.wait_for_screen('the end of the title', next_stage)
        except HarnessError as error:
            raise TitleStagesMissed('%s (title screens seen: %s)' % (error, seen))
        if seen != list(range(len(stages))):
            raise TitleStagesMissed('title screens shown by DOSBox (host stage numbers, in order of sight): '
                                    '%s, not %s' % (seen, list(range(len(stages)))))

    def check_tune(self, host, dos):
        """The start-up tune: note onsets on the host's row times, neither
        silent nor clipped. A loud onset (the loudness at least doubles) in
        one recording must meet at least a soft one (1.5 times) in the other
        within 12 ms, so that a note near the threshold counts in both; the
        rows are 120 ms apart."""
        self.assertGreater(dos.peak(), 1000, 'the DOSBox recording is (nearly) silent')
        self.assertLess(dos.peak(), 32767, 'the DOSBox recording clips')

        def relative(sound, rise):
            times = sound.onsets(rise=rise, merge=0.040 if rise >= 2 else 0)
            self.assertTrue(times, 'no note in the recording')
            return times

        # Both recordings are aligned on their first note; compare ten seconds.
        host_start, dos_start = relative(host, 2.0)[0], relative(dos, 2.0)[0]

        def onsets(sound, start, rise):
            return [t - start for t in relative(sound, rise) if 0 <= t - start < 10]
        host_loud, host_soft = onsets(host, host_start, 2.0), onsets(host, host_start, 1.5)
        dos_loud, dos_soft = onsets(dos, dos_start, 2.0), onsets(dos, dos_start, 1.5)
        self.assertGreater(len(host_loud), 10, 'too few notes to compare: %s' % host_loud)

        def unmatched(loud, soft):
            return [round(t, 3) for t in loud if min(abs(t - u) for u in soft) > 0.012]
        self.assertEqual(unmatched(dos_loud, host_soft), [], 'DOSBox notes off the host\'s rows')
        self.assertEqual(unmatched(host_loud, dos_soft), [], 'host notes missing in DOSBox')

    def test_missing_article_file_stops_with_runtime_error_2(self):
        work, font, issue = self.prepare('missing', leave_out=('Data.000',))
        code, out = run_host(work, '', issue)
        self.assertEqual(code, 2)
        self.assertRegex(out, r'Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.')
        with Xvfb() as xvfb, DosBox(xvfb, work, ['PROBE F', 'DISKMAG'], clock_check=True) as dosbox:
            dosbox.wait_for_program('diskmag')
            dosbox.key('space')  # skips the intro's waits
            self.assertEqual(dosbox.exit_code(), 2)
            self.assertEqual(dosbox.exit_code(name='CLOCK.TXT'), 0, 'the BIOS clock stopped after the error')
            text = screens.read_text_screen(dosbox.screenshot(), font)
        self.assertTrue(any(re.match(r'Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.', line) for line in text),
                        '\n'.join(text))

    def test_critical_error_stops_with_runtime_error_83(self):
        """A drive that is not ready, staged by PROBE E: DOS calls int 24h on
        the magazine's first read of its article file; the magazine's
        handler fails the call, DOS returns error 83 (fail on int 24h), and
        the magazine ends with its run-time error line (its standard output
        goes to a file) and exit code 83, with every interrupt vector as it
        was before it started (PROBE V) and the BIOS clock running (PROBE C)."""
        work, _, _ = self.prepare('critical')
        commands = (['PROBE F', 'PROBE E', 'PROBE V', 'DISKMAG > OUT.TXT']
                    + errorlevel_ladder('C:\\DISKMAG.TXT', 'D') + ['PROBE V > VECTORS.TXT'])
        with Xvfb() as xvfb, DosBox(xvfb, work, commands, clock_check=True) as dosbox:
            dosbox.wait_for_program('diskmag')
            dosbox.key('space')  # skips the intro's waits
            self.assertEqual(dosbox.exit_code(name='DISKMAG.TXT'), 83)
            vectors = dosbox.exit_code()
            self.assertEqual(dosbox.exit_code(name='CLOCK.TXT'), 0, 'the BIOS clock stopped after the error')
        with open(os.path.join(work, 'c', 'VECTORS.TXT'), 'rb') as f:
            self.assertEqual(vectors, 0, f.read().decode('latin-1'))
        with open(os.path.join(work, 'c', 'OUT.TXT'), 'rb') as f:
            lines = f.read().decode('latin-1').split('\r\n')
        self.assertRegex(lines[-2], r'^Runtime error 083 at [0-9A-F]{4}:[0-9A-F]{4}\.$', lines)
        self.assertEqual(lines[-1], '')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--probe', required=True)
    parser.add_argument('--font', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--exe')
    parser.add_argument('--diskmag')
    parser.add_argument('--require-exe', default='0')
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    if 'MagazineTest' in ' '.join(rest) and not os.path.exists(ARGS.exe or ''):
        if ARGS.require_exe == '1':
            sys.exit('%s is missing although the build has diskmag_dos' % ARGS.exe)
        print('skipped: no DOS build (%s)' % ARGS.exe)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
