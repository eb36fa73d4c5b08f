#!/usr/bin/env python3
"""The window as a reader meets it, on a private X server: the title names
the issue, the end screen stays after the program has ended, a click as
short as a touchpad tap opens an article. Input goes in through the X
server (xdotool), the picture is read back from it (import), the place from
the place file (--place-file).

    tests/external/window/window_reader_test.py build/diskmag build/issue
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness.headless import run_headless, write_script  # noqa: E402
from harness.png import read_png  # noqa: E402
from harness.polling import poll  # noqa: E402
from harness.window import DiskmagWindow  # noqa: E402
from harness.xvfb import Xvfb  # noqa: E402

DISKMAG = ISSUE = None

# The contents menu's first line in Data.000 (every byte stored
# complemented) is the issue's name; the marks 200 (heading), 201 and '!'
# that start a line are not shown.
LINE_MARKS = (200, 201, ord('!'))


def issue_name(issue):
    with open(os.path.join(issue, 'Data.000'), 'rb') as f:
        text = bytes(255 - b for b in f.read(200))
    line = text.split(b'\r\n')[0]
    return bytes(b for b in line if b not in LINE_MARKS).decode('cp437').strip()


def Window(display, args, issue=None):
    """diskmag in a window of its own, reading `issue` (the bundled build's by default)."""
    return DiskmagWindow(display, DISKMAG, ['--issue', issue or ISSUE] + args)


def read_place(path):
    """The reader's place as the window writes it ("N:P"), "" before it has."""
    try:
        with open(path) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ''


def colour_shares(picture):
    counts = {}
    for row in picture.pixels:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    total = picture.width * picture.height
    return {c: n / total for c, n in counts.items()}


class WindowReader(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb().__enter__()
        self.work = tempfile.TemporaryDirectory()
        self.name = issue_name(ISSUE)

    def tearDown(self):
        self.xvfb.__exit__(None, None, None)
        self.work.cleanup()

    def test_end_screen_stays_until_a_key(self):
        # The end screen as the headless run leaves it: Space ends the intro,
        # Escape leaves the contents.
        script = os.path.join(self.work.name, 'end.txt')
        write_script(script, [(500, 'key', 'Space'), (8000, 'key', 'Escape')])
        shots = os.path.join(self.work.name, 'shots')
        done = run_headless(DISKMAG, ['--issue', ISSUE, '--no-gus', '--script', script, '--shots', shots])
        self.assertEqual(done.returncode, 0, done.stderr)
        expected = colour_shares(read_png(os.path.join(shots, 'final.png')))

        place_file = os.path.join(self.work.name, 'place')
        window = Window(self.xvfb.display, ['--place-file', place_file])
        try:
            poll('the issue\'s name as the title', lambda: window.title() == self.name)
            window.key('space')
            poll('the contents', lambda: read_place(place_file) == '0:1')
            time.sleep(3)  # the menu takes keys once it is drawn
            window.key('Escape')
            ended = self.name + ': the magazine has ended (exit code 0)'
            poll('the title saying the magazine has ended', lambda: window.title() == ended)
            first = window.picture(os.path.join(self.work.name, 'first.png'))
            time.sleep(5)
            self.assertIsNone(window.process.poll(), 'the window closed by itself')
            later = window.picture(os.path.join(self.work.name, 'later.png'))
            self.assertEqual(later.pixels, first.pixels, 'the picture changed after the end')
            shares = colour_shares(later)
            # Scaled from the text mode's 720x400 to 640x480, each colour keeps its share of the picture.
            for colour, share in expected.items():
                if share >= 0.01:
                    self.assertAlmostEqual(shares.get(colour, 0), share, delta=0.02,
                                           msg='colour %06x of the end screen' % colour)
            # The press ends the run: the window may be gone before its release.
            window.xdotool('key', '--window', window.id, 'space', check=False)
            self.assertEqual(window.process.wait(timeout=30), 0)
        finally:
            window.close()

    def test_a_one_millisecond_click_opens_an_article(self):
        place_file = os.path.join(self.work.name, 'place')
        window = Window(self.xvfb.display, ['--place-file', place_file])
        read = lambda: read_place(place_file)  # noqa: E731
        try:
            poll('the issue\'s name as the title', lambda: window.title() == self.name)
            window.key('space')
            poll('the contents', lambda: read() == '0:1')
            time.sleep(2)  # the menu's set-up is over
            # Line 4 of the left menu page (the bar starts on line 3, the
            # first article under the issue's heading and its spacer): rows
            # 19 * 4 + 70 to 19 * 5 + 69 of the 400-line screen, shown as 480
            # window rows.
            x, y = 120, (19 * 4 + 70 + 9) * 480 // 400
            window.xdotool('mousemove', '--window', window.id, str(x), str(y))
            time.sleep(0.5)
            window.xdotool('mousedown', '--window', window.id, '1', 'mouseup', '--window', window.id, '1')
            self.assertEqual(poll('an article opened', lambda: read() if read() != '0:1' else None, timeout=10),
                             '4:1')
        finally:
            window.close()

    def test_a_damaged_file_is_named_in_the_title_for_a_few_seconds(self):
        issue = os.path.join(self.work.name, 'issue')
        shutil.copytree(ISSUE, issue, ignore=shutil.ignore_patterns('[!D]*'))
        with open(os.path.join(issue, 'Data.004'), 'wb') as f:
            f.write(bytes(100))
        # What the author's tool says of it: "PATH: error: MESSAGE".
        check = subprocess.run([os.path.join(os.path.dirname(DISKMAG), 'magtool'), 'check', issue],
                               capture_output=True, text=True)
        problem = check.stderr.splitlines()[0].replace(': error: ', ': ', 1)
        window = Window(self.xvfb.display, [], issue)
        try:
            poll('the problem in the title', lambda: window.title() == self.name + ' - ' + problem)
            poll('the issue\'s name alone', lambda: window.title() == self.name, timeout=20)
        finally:
            window.close()


if __name__ == '__main__':
    DISKMAG, ISSUE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
