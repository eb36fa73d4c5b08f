#!/usr/bin/env python3
"""Recording the window, on a private X server: --record FILE records from
the start, Ctrl+F5 starts and stops a recording into the next free
diskmag-NNN.mkv beside the screenshots. The files are read back with
ffprobe and ffmpeg: H.264 and FLAC, a frame at every retrace of the VGA
(70.086 Hz: 25.175 MHz / (800 x 449) for the text mode's 720x400, 28.322 MHz
/ (900 x 449)), the sound as long as the picture and not silent.

    tests/external/window/window_record_test.py build/diskmag build/issue
"""
import array
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness.polling import poll  # noqa: E402
from harness.window import DiskmagWindow  # noqa: E402
from harness.xvfb import Xvfb  # noqa: E402

DISKMAG = ISSUE = None
RETRACE_HZ = 25175000 / (800 * 449)


def probe(path):
    """The streams and the length of a media file as ffprobe reads it, and
    its video frames counted by decoding."""
    out = subprocess.run(['ffprobe', '-v', 'error', '-count_frames', '-show_entries',
                          'stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate:'
                          'format=duration', '-of', 'json', path],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def decoded_sound(path):
    """The sound track as 16-bit stereo samples at its own rate, decoded by ffmpeg."""
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-map', '0:a', '-f', 's16le', '-ac', '2', '-'],
                         capture_output=True, check=True).stdout
    return array.array('h', raw)


def Window(display, args, directory):
    """diskmag in a window of its own, its working directory `directory`."""
    return DiskmagWindow(display, DISKMAG, ['--issue', ISSUE] + args, cwd=directory)


class WindowRecordTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb().__enter__()
        self.work = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.xvfb.__exit__(None, None, None)
        self.work.cleanup()

    def assert_recording(self, path, least_seconds):
        info = probe(path)
        streams = {s['codec_type']: s for s in info['streams']}
        video, sound = streams['video'], streams['audio']
        self.assertEqual(video['codec_name'], 'h264')
        self.assertEqual((video['width'], video['height']), (640, 480))
        num, den = (int(x) for x in video['r_frame_rate'].split('/'))
        self.assertAlmostEqual(num / den, RETRACE_HZ, places=2)
        self.assertEqual(sound['codec_name'], 'flac')
        self.assertEqual(sound['sample_rate'], '44100')
        duration = float(info['format']['duration'])
        self.assertGreaterEqual(duration, least_seconds)
        # A frame at every retrace; a few may be missing while the machine
        # is loaded, and the end says how many.
        self.assertAlmostEqual(int(video['nb_read_frames']) / duration, RETRACE_HZ, delta=3)
        samples = decoded_sound(path)
        self.assertAlmostEqual(len(samples) / 2 / 44100, duration, delta=0.1)
        self.assertGreater(max(abs(s) for s in samples), 1000, 'the sound track is silent')

    def test_record_from_the_start_until_the_window_closes(self):
        path = os.path.join(self.work.name, 'session.mkv')
        window = Window(self.xvfb.display, ['--record', path], self.work.name)
        try:
            poll('"recording" in the title', lambda: 'recording' in window.title())
            time.sleep(2)
            window.key('space')  # the intro ends
            time.sleep(2)
            window.key('Down')
            time.sleep(1)
        finally:
            err, code = window.finish()
        self.assertEqual(code, 0, err)
        self.assertIn('recording saved as ' + path, err)
        self.assert_recording(path, 4.5)

    def test_ctrl_f5_twice_records_into_the_next_free_number(self):
        # A screenshot's number is its own: the first recording is still 001.
        open(os.path.join(self.work.name, 'diskmag-001.png'), 'wb').close()
        window = Window(self.xvfb.display, [], self.work.name)
        try:
            poll('the window running', lambda: window.title() != '')
            self.assertNotIn('recording', window.title())
            window.key('ctrl+F5')
            poll('"recording" in the title', lambda: 'recording' in window.title())
            time.sleep(3)
            window.key('ctrl+F5')
            poll('"recording" gone from the title', lambda: 'recording' not in window.title())
            path = os.path.join(self.work.name, 'diskmag-001.mkv')
            poll('the finished file', lambda: os.path.exists(path))
            window.key('ctrl+F5')  # a second recording, left running at the close
            poll('"recording" in the title again', lambda: 'recording' in window.title())
            time.sleep(2)
        finally:
            err, code = window.finish()
        self.assertEqual(code, 0, err)
        self.assert_recording(path, 2.5)
        self.assert_recording(os.path.join(self.work.name, 'diskmag-002.mkv'), 1.5)

    def test_an_unwritable_record_file_is_named_and_runs_nothing(self):
        path = os.path.join(self.work.name, 'missing', 'session.mkv')
        env = dict(os.environ, DISPLAY=self.xvfb.display, SDL_AUDIODRIVER='dummy')
        done = subprocess.run([DISKMAG, '--scale', '1', '--no-sound', '--issue', ISSUE, '--record', path],
                              env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn(path, done.stderr)


if __name__ == '__main__':
    DISKMAG, ISSUE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
