"""Recordings of `diskmag --headless` (--wav, --video) read back as a player
reads them: the video through Debian's ffprobe and ffmpeg, the WAV by its
RIFF header. The pictures are compared with the headless screenshots of the
same moments, the frame times with the VGA's timing (25.175 MHz / 800 dots
a line, 449 lines a frame, the retrace from line 412), the sound with the
WAV's samples."""
import argparse
import json
import os
import resource
import signal
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness.headless import run_headless, write_script  # noqa: E402
from harness.png import read_png  # noqa: E402
from harness.polling import poll, stop_process  # noqa: E402

ARGS = None

LINES_PER_SECOND = 25175000 / 800
PIT_HZ = 1193182


def retrace_start(n):
    """Seconds from power-on to the start of the n-th vertical retrace."""
    return (449 * n + 412) / LINES_PER_SECOND


def script_seconds(ms):
    """A script time as the machine's clock holds it (whole PIT ticks)."""
    return (ms * PIT_HZ // 1000) / PIT_HZ


def first_retrace_after(seconds):
    n = 0
    while retrace_start(n) <= seconds:
        n += 1
    return n


def probe(path, *entries):
    out = subprocess.run(['ffprobe', '-v', 'error', '-show_entries', ','.join(entries), '-of', 'json', path],
                         capture_output=True, check=True).stdout
    return json.loads(out)


def frame_times(path):
    """The presentation times of the video's frames, in seconds."""
    out = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v', '-show_entries', 'frame=pts_time', '-of',
                          'json', path], capture_output=True, check=True).stdout
    return [float(f['pts_time']) for f in json.loads(out)['frames']]


def decoded_frames(path, numbers, width, height):
    """The frames of the given numbers (in decoding order from 0) as packed
    RGB bytes."""
    select = '+'.join('eq(n\\,%d)' % n for n in numbers)
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-vf', 'select=' + select, '-fps_mode', 'passthrough',
                          '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], capture_output=True, check=True).stdout
    size = width * height * 3
    return [raw[i * size:(i + 1) * size] for i in range(len(raw) // size)]


def scaled(picture, fx, fy):
    """A screenshot with each pixel made fx x fy pixels, as packed RGB."""
    out = bytearray()
    for row in picture.pixels:
        line = b''.join(bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255)) * fx for p in row)
        out += line * fy
    return bytes(out)


def wav_parts(path):
    """(rate, sample bytes) of a 16-bit stereo PCM WAV, checking that its
    header's sizes are the file's."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[0:4] == b'RIFF' and data[8:16] == b'WAVEfmt ', path
    riff, = struct.unpack('<I', data[4:8])
    fmt, channels, rate, _, align, bits = struct.unpack('<HHIIHH', data[20:36])
    size, = struct.unpack('<I', data[40:44])
    assert data[36:40] == b'data', path
    assert (fmt, channels, align, bits) == (1, 2, 4, 16), path
    assert riff == len(data) - 8 and size == len(data) - 44, (path, riff, size, len(data))
    return rate, data[44:]


class Work(unittest.TestCase):
    def folder(self, name):
        path = os.path.join(ARGS.work, name)
        subprocess.run(['rm', '-rf', path], check=True)
        os.makedirs(path)
        return path

    def run_diskmag(self, folder, steps, *args, **kwargs):
        script = os.path.join(folder, 'script.txt')
        write_script(script, steps)
        return subprocess.run([ARGS.diskmag, '--headless', '--script', script] + list(args), cwd=folder,
                              capture_output=True, timeout=300, **kwargs)


class LosslessVideoTest(Work):
    """A lossless recording at a whole multiple of the screen modes."""

    @classmethod
    def setUpClass(cls):
        # The intro, the contents after a key skips the rest of the intro,
        # Escape and the exit sequence to the end screen, where the program
        # ends (final.png). Shots just before a retrace: the program draws
        # right after one and then waits for the next.
        cls.intro_ms = 3008
        cls.menu_ms = 9003
        cls.steps = [(cls.intro_ms, 'shot', 'intro.png'), (4000, 'key', 'Space'), (cls.menu_ms, 'shot', 'menu.png'),
                     (9500, 'key', 'Escape')]

    def record(self, name, size):
        folder = self.folder(name)
        run = self.run_diskmag(folder, self.steps, '--shots', 'shots', '--wav', 'out.wav', '--video', 'out.mkv',
                               '--video-lossless', '--video-size', size, '--max-seconds', '30')
        self.assertEqual(run.returncode, 0, run.stderr)
        return folder

    def test_frames_are_the_shots_scaled_and_follow_the_retrace(self):
        folder = self.record('lossless', '1280x800')
        video = os.path.join(folder, 'out.mkv')
        shots = os.path.join(folder, 'shots')
        intro, menu = read_png(os.path.join(shots, 'intro.png')), read_png(os.path.join(shots, 'menu.png'))
        self.assertEqual((intro.width, intro.height, menu.width, menu.height), (320, 200, 640, 400))
        numbers = [first_retrace_after(script_seconds(self.intro_ms)), first_retrace_after(script_seconds(self.menu_ms))]
        frames = decoded_frames(video, numbers, 1280, 800)
        self.assertEqual(len(frames), 2)
        self.assertTrue(frames[0] == scaled(intro, 4, 4), 'the intro frame differs from its shot')
        self.assertTrue(frames[1] == scaled(menu, 2, 2), 'the menu frame differs from its shot')

        # One frame a retrace, stamped with its time (Matroska keeps
        # milliseconds), up to the end of the run, and the picture at the end.
        info = probe(video, 'format=duration')
        times = frame_times(video)
        self.assertGreater(len(times), 600)
        for n, t in enumerate(times[:-1]):
            self.assertAlmostEqual(t, retrace_start(n), delta=0.0006, msg='frame %d' % n)
        rate, samples = wav_parts(os.path.join(folder, 'out.wav'))
        run_seconds = len(samples) / 4 / rate
        self.assertEqual(len(times), first_retrace_after(run_seconds) + 1, 'frames up to the end of the run')
        self.assertAlmostEqual(times[-1], run_seconds, delta=0.0006)
        self.assertAlmostEqual(float(info['format']['duration']), run_seconds, delta=0.02)

        # The sound track is the WAV's samples, all of them.
        flac = subprocess.run(['ffmpeg', '-v', 'error', '-i', video, '-map', '0:a', '-f', 's16le', '-'],
                              capture_output=True, check=True).stdout
        self.assertEqual(rate, 44100)
        self.assertEqual(len(flac), len(samples))
        self.assertTrue(flac == samples, 'the FLAC track differs from the WAV')

    def test_a_chosen_rate_shows_the_picture_of_its_moment(self):
        # Three seconds of the intro at the VGA's rate and at 60 frames a
        # second: frame k of the second is the first's frame of the last
        # retrace at or before k / 60 s.
        videos = {}
        for name, extra in [('retrace', []), ('sixty', ['--video-fps', '60'])]:
            folder = self.folder('rate_' + name)
            run = self.run_diskmag(folder, [(3000, 'end', '')], '--video', 'out.mkv', '--video-lossless',
                                   '--video-size', '640x400', *extra)
            self.assertEqual(run.returncode, 0, run.stderr)
            videos[name] = os.path.join(folder, 'out.mkv')
        times = frame_times(videos['sixty'])
        self.assertEqual(len(times), 180)
        for k, t in enumerate(times):
            self.assertAlmostEqual(t, k / 60, delta=0.0006, msg='frame %d' % k)
        chosen = [0, 1, 59, 60, 61, 120, 179]
        at_rate = decoded_frames(videos['sixty'], chosen, 640, 400)
        # Before the first retrace its picture stands in.
        retraces = {k: max(first_retrace_after(k / 60) - 1, 0) for k in chosen}
        numbers = sorted(set(retraces.values()))
        shown = dict(zip(numbers, decoded_frames(videos['retrace'], numbers, 640, 400)))
        self.assertEqual((len(at_rate), len(shown)), (len(chosen), len(numbers)))
        for k, picture in zip(chosen, at_rate):
            self.assertTrue(picture == shown[retraces[k]], 'frame %d at 60 Hz is not the picture on screen then' % k)

    def test_end_screen_and_aspect_of_every_size(self):
        folder = self.record('text', '720x400')
        video = os.path.join(folder, 'out.mkv')
        end = read_png(os.path.join(folder, 'shots', 'final.png'))
        self.assertEqual((end.width, end.height), (720, 400))
        frames = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-count_frames', '-select_streams', 'v',
                                            '-show_entries', 'stream=nb_read_frames', '-of', 'json', video],
                                           capture_output=True, check=True).stdout)['streams'][0]['nb_read_frames']
        last = decoded_frames(video, [int(frames) - 1], 720, 400)
        self.assertEqual(len(last), 1)
        self.assertTrue(last[0] == scaled(end, 1, 1), 'the last frame differs from final.png')

        # Shown at 4:3 whatever the size: the three screen kinds' own sizes
        # and the default.
        for size, aspect in [('720x400', '20:27'), ('1280x800', '5:6'), ('640x480', '1:1'), ('1280x960', '1:1')]:
            with self.subTest(size=size):
                sub = self.folder('aspect_' + size)
                run = self.run_diskmag(sub, [(100, 'end', '')], '--video', 'out.mkv', '--video-size', size)
                self.assertEqual(run.returncode, 0, run.stderr)
                stream = probe(os.path.join(sub, 'out.mkv'), 'stream=width,height,sample_aspect_ratio,'
                               'display_aspect_ratio')['streams'][0]
                w, h = size.split('x')
                self.assertEqual((stream['width'], stream['height']), (int(w), int(h)))
                self.assertEqual(stream['sample_aspect_ratio'], aspect)
                self.assertEqual(stream['display_aspect_ratio'], '4:3')


class Mp4Test(Work):
    def test_mp4_is_h264_high_yuv420p_and_aac(self):
        folder = self.folder('mp4')
        run = self.run_diskmag(folder, [(3000, 'end', '')], '--video', 'out.mp4')
        self.assertEqual(run.returncode, 0, run.stderr)
        streams = probe(os.path.join(folder, 'out.mp4'), 'stream=codec_type,codec_name,profile,pix_fmt,width,height,'
                        'display_aspect_ratio,sample_rate,channels')['streams']
        video = [s for s in streams if s['codec_type'] == 'video'][0]
        audio = [s for s in streams if s['codec_type'] == 'audio'][0]
        self.assertEqual((video['codec_name'], video['profile'], video['pix_fmt']), ('h264', 'High', 'yuv420p'))
        self.assertEqual((video['width'], video['height'], video['display_aspect_ratio']), (1280, 960, '4:3'))
        self.assertEqual((audio['codec_name'], audio['sample_rate'], audio['channels']), ('aac', '44100', 2))

    def test_webm_is_vp9_and_opus(self):
        folder = self.folder('webm')
        run = self.run_diskmag(folder, [(2000, 'end', '')], '--video', 'out.webm', '--video-fps', '60')
        self.assertEqual(run.returncode, 0, run.stderr)
        streams = probe(os.path.join(folder, 'out.webm'), 'stream=codec_name,display_aspect_ratio,r_frame_rate')
        self.assertEqual([s['codec_name'] for s in streams['streams']], ['vp9', 'opus'])
        self.assertEqual(streams['streams'][0]['display_aspect_ratio'], '4:3')
        self.assertEqual(streams['streams'][0]['r_frame_rate'], '60/1')

    def test_other_extensions_are_refused(self):
        folder = self.folder('refused')
        for name, words in [('out.avi', '.mp4, .mkv, .webm'), ('out.mp4', '--video-lossless writes a .mkv')]:
            with self.subTest(name=name):
                extra = ['--video-lossless'] if name == 'out.mp4' else []
                run = run_headless(ARGS.diskmag, ['--video', name] + extra, cwd=folder)
                self.assertEqual(run.returncode, 2)
                self.assertIn(words, run.stderr.decode())
                self.assertFalse(os.path.exists(os.path.join(folder, name)))


class ChromiumTest(Work):
    def test_the_mp4_plays_to_its_end(self):
        from harness.chromium import start_browser
        folder = self.folder('chromium')
        run = self.run_diskmag(folder, [(2000, 'end', '')], '--video', 'out.mp4')
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(folder, 'page.html'), 'w') as f:
            f.write('<!doctype html><video src="out.mp4" muted></video>')
        browser = start_browser(os.path.join(folder, 'profile'))
        try:
            browser.get('file://' + os.path.join(folder, 'page.html'))
            browser.execute_script("var v = document.querySelector('video'); v.playbackRate = 4; v.play();")
            state = poll('the video to end', lambda: browser.execute_script(
                "var v = document.querySelector('video');"
                "return v.ended || v.error ? [v.ended, v.error && v.error.code, v.duration, v.currentTime,"
                " v.videoWidth, v.videoHeight, v.getVideoPlaybackQuality().totalVideoFrames] : null;"))
        finally:
            browser.quit()
        ended, error, duration, now, width, height, frames = state
        self.assertEqual((ended, error, width, height), (True, None, 1280, 960))
        # Its pictures all came through (some may be shown late or skipped
        # at four times the speed, but they are there): 2 s at 70.086 Hz.
        self.assertGreaterEqual(frames, 140)
        self.assertAlmostEqual(duration, 2.0, delta=0.1)
        self.assertAlmostEqual(now, duration, delta=0.01)


class WavTest(Work):
    def test_ten_virtual_minutes_in_a_small_address_space(self):
        folder = self.folder('long')

        def small():
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))

        run = self.run_diskmag(folder, [], '--wav', 'out.wav', '--max-seconds', '600', preexec_fn=small)
        self.assertEqual(run.returncode, 124, run.stderr)
        rate, samples = wav_parts(os.path.join(folder, 'out.wav'))
        self.assertAlmostEqual(len(samples) / 4 / rate, 600, delta=0.05)

    def test_a_full_disk_ends_the_run_with_a_whole_file(self):
        folder = self.folder('full')
        limit = 1 << 20

        def file_limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails instead
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        run = self.run_diskmag(folder, [], '--wav', 'out.wav', '--shots', 'shots', '--max-seconds', '60',
                               preexec_fn=file_limit)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn('cannot write out.wav: File too large; the run stopped at', run.stderr.decode())
        rate, samples = wav_parts(os.path.join(folder, 'out.wav'))
        self.assertGreater(len(samples), limit - 44 - 4 - 65536)
        self.assertTrue(os.path.exists(os.path.join(folder, 'shots', 'final.png')))

    def test_unwritable_outputs_are_refused_before_the_run(self):
        folder = self.folder('unwritable')
        for option, name in [('--wav', 'no/such/out.wav'), ('--video', 'no/such/out.mkv')]:
            with self.subTest(option=option):
                run = self.run_diskmag(folder, [], option, name, '--shots', 'shots', '--max-seconds', '5')
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(name, run.stderr.decode())
                self.assertEqual(run.stdout, b'', 'the program ran')
                self.assertFalse(os.path.exists(os.path.join(folder, 'shots', 'final.png')))


class TuneRenderTest(Work):
    def issue_without_start_up_tune(self, folder):
        """The bundled issue's article file, frame and second tune."""
        issue = os.path.join(folder, 'issue')
        os.makedirs(issue)
        for name in ['Data.000', 'Data.002', 'Data.004']:
            subprocess.run(['cp', os.path.join(ARGS.issue, name), issue], check=True)
        return issue

    def test_render_is_the_magazine_after_the_tune_key(self):
        # The bundled issue with its second tune and no start-up tune: in the
        # contents, F2 starts the tune, and from that moment on the headless
        # run's WAV is what `magtool tune render` writes.
        folder = self.folder('tune')
        issue = self.issue_without_start_up_tune(folder)
        run = self.run_diskmag(folder, [(0, 'key', 'F2'), (4000, 'end', '')], '--no-mouse', '--issue', issue, '--open',
                               'contents', '--wav', 'magazine.wav')
        self.assertEqual(run.returncode, 0, run.stderr)
        rate, expected = wav_parts(os.path.join(folder, 'magazine.wav'))
        self.assertGreater(max(abs(v) for v, in struct.iter_unpack('<h', expected[-44100:])), 1000, 'the tune plays')
        for out in ['tune.wav', 'tune.flac']:
            with self.subTest(out=out):
                render = subprocess.run([ARGS.magtool, 'tune', 'render', os.path.join(issue, 'Data.002'), out,
                                         '--seconds', '4', '--issue', issue], cwd=folder, capture_output=True)
                self.assertEqual((render.returncode, render.stderr), (0, b''))
                path = os.path.join(folder, out)
                if out.endswith('.wav'):
                    self.assertEqual(wav_parts(path), (rate, expected))
                else:
                    samples = subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-f', 's16le', '-'],
                                             capture_output=True, check=True).stdout
                    self.assertTrue(samples == expected, 'the FLAC differs from the WAV')

    def test_play_sends_the_render_to_the_sound_device(self):
        # SDL's disk driver writes what the device takes into a file, at the
        # device's pace: one second of the tune.
        folder = self.folder('tune_play')
        issue = self.issue_without_start_up_tune(folder)
        tune = os.path.join(issue, 'Data.002')
        render = subprocess.run([ARGS.magtool, 'tune', 'render', tune, 'tune.wav', '--seconds', '1', '--issue', issue],
                                cwd=folder, capture_output=True)
        self.assertEqual(render.returncode, 0, render.stderr)
        _, expected = wav_parts(os.path.join(folder, 'tune.wav'))
        device = os.path.join(folder, 'device.raw')
        env = dict(os.environ, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=device)
        play = subprocess.run([ARGS.magtool, 'tune', 'play', tune, '--seconds', '1', '--issue', issue], cwd=folder,
                              capture_output=True, env=env, timeout=60)
        self.assertEqual(play.returncode, 0, play.stderr)
        with open(device, 'rb') as f:
            played = f.read()
        # SDL's audio thread plays silence while the device is paused, so on
        # a busy machine a buffer of zeros may come before the tune.
        played = played.lstrip(b'\0')
        expected = expected.lstrip(b'\0')
        self.assertGreaterEqual(len(played), len(expected))
        self.assertTrue(played[:len(expected)] == expected, 'the device did not get the rendered samples')


class StopSignalTest(Work):
    def test_a_stopped_run_leaves_whole_files(self):
        for sig, code in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
            with self.subTest(signal=sig):
                folder = self.folder('signal_%d' % sig)
                script = os.path.join(folder, 'script.txt')
                write_script(script, [])
                process = subprocess.Popen([ARGS.diskmag, '--headless', '--script', script, '--shots', 'shots', '--wav',
                                            'out.wav', '--video', 'out.mkv', '--video-size', '640x480'],
                                           cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    # Some seconds of sound on disk: the run is well under way.
                    wav = os.path.join(folder, 'out.wav')
                    poll('the WAV to grow', lambda: os.path.exists(wav) and os.path.getsize(wav) > 1 << 20)
                    process.send_signal(sig)
                    _, err = process.communicate(timeout=60)
                finally:
                    stop_process(process)
                self.assertEqual(process.returncode, code, err)
                rate, samples = wav_parts(wav)
                self.assertGreater(len(samples), 1 << 20)
                video = os.path.join(folder, 'out.mkv')
                decode = subprocess.run(['ffmpeg', '-v', 'error', '-i', video, '-f', 'null', '-'], capture_output=True)
                self.assertEqual((decode.returncode, decode.stderr), (0, b''))
                duration = float(probe(video, 'format=duration')['format']['duration'])
                self.assertAlmostEqual(duration, len(samples) / 4 / rate, delta=0.1)
                self.assertTrue(os.path.exists(os.path.join(folder, 'shots', 'final.png')))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--diskmag', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--magtool', required=True)
    parser.add_argument('--issue', required=True, help='the bundled issue\'s data files')
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == '__main__':
    main()
