"""What a start of diskmag and magtool maps, as the kernel shows it
(/proc/PID/maps) and ldd reads the programs: FFmpeg's libraries only for a
run that writes a video or a FLAC, through the video module beside diskmag
or in libexec/diskmag; no window or sound library for anything headless;
no shared C++ runtime for diskmag and magtool, which link their own, as
the module does, which shows the process its entry alone (as nm reads it);
and a clear refusal, before anything is written, when the module is not
there or cannot write the file."""
import argparse
import errno
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness.headless import write_script  # noqa: E402
from harness.polling import poll, stop_process  # noqa: E402

ARGS = None

# Libraries of FFmpeg, of the window and of the sound server, by the start
# of their file names.
FFMPEG = ('libavcodec.so', 'libavformat.so', 'libswscale.so', 'libavutil.so')
WINDOW_AND_SOUND = ('libSDL2', 'libX11.so', 'libpulse.so', 'libasound.so')
# The shared C++ runtime, which diskmag and magtool link in.
CXX_RUNTIME = ('libstdc++.so', 'libgcc_s.so')


def mapped_files(pid):
    names = set()
    with open('/proc/%d/maps' % pid) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 6 and fields[5].startswith('/'):
                names.add(os.path.basename(fields[5]))
    return names


def matching(names, prefixes):
    return sorted(n for n in names if n.startswith(prefixes))


def folder(name):
    path = os.path.join(ARGS.work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class MappedLibrariesTest(unittest.TestCase):
    def maps_of_a_running_recording(self, work, *outputs):
        """The files a headless run maps once it has written a megabyte of
        its WAV (well under way, past opening every output)."""
        script = os.path.join(work, 'script.txt')
        write_script(script, [])
        process = subprocess.Popen([ARGS.diskmag, '--headless', '--script', script, '--wav', 'out.wav'] +
                                   list(outputs), cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wav = os.path.join(work, 'out.wav')
            poll('the WAV to grow', lambda: os.path.exists(wav) and os.path.getsize(wav) > 1 << 20)
            return mapped_files(process.pid)
        finally:
            stop_process(process)

    def test_only_a_video_maps_ffmpeg(self):
        cases = [
            ('sound alone', [], False),
            ('a video beside the sound', ['--video', 'out.mkv', '--video-size', '320x240'], True),
        ]
        for name, outputs, video in cases:
            with self.subTest(name):
                names = self.maps_of_a_running_recording(folder('maps_%d' % video), *outputs)
                if video:
                    # (FFmpeg's libraries bring libX11 with them.)
                    self.assertIn('diskmag-video.so', names)
                    self.assertEqual(len(matching(names, FFMPEG)), len(FFMPEG), sorted(names))
                else:
                    self.assertEqual(matching(names, FFMPEG + WINDOW_AND_SOUND + CXX_RUNTIME + ('diskmag-video.so',)),
                                     [])

    def test_the_programs_link_no_ffmpeg_window_or_sound_library(self):
        for program in (ARGS.diskmag, ARGS.magtool):
            with self.subTest(os.path.basename(program)):
                ldd = subprocess.run(['ldd', program], capture_output=True, text=True, check=True).stdout
                names = [os.path.basename(line.split()[0]) for line in ldd.splitlines() if line.strip()]
                self.assertEqual(matching(names, FFMPEG + WINDOW_AND_SOUND + CXX_RUNTIME), [])


class VideoModuleTest(unittest.TestCase):
    def copied_diskmag(self, work, module_at):
        """diskmag alone in work/bin, with the video module at module_at
        (a folder below work) or nowhere."""
        os.makedirs(os.path.join(work, 'bin'))
        program = os.path.join(work, 'bin', 'diskmag')
        shutil.copy(ARGS.diskmag, program)
        if module_at:
            os.makedirs(os.path.join(work, module_at), exist_ok=True)
            shutil.copy(ARGS.module, os.path.join(work, module_at))
        return program

    def run_recording(self, program, work, output):
        option = '--video' if output.endswith('.mp4') else '--wav'
        return subprocess.run([program, '--headless', '--max-seconds', '0.5', option, output], cwd=work,
                              capture_output=True, text=True, timeout=120)

    def test_without_the_module_a_recording_is_refused(self):
        for output in ('out.mp4', 'out.flac'):
            with self.subTest(output):
                work = folder('missing_' + output)
                program = self.copied_diskmag(work, None)
                run = self.run_recording(program, work, output)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn('diskmag-video.so', run.stderr)
                self.assertIn('cannot open shared object file', run.stderr)
                self.assertFalse(os.path.exists(os.path.join(work, output)))

    def test_the_module_shows_its_entry_alone(self):
        # Its own C++ runtime and template instances stay its own: nothing
        # of them can bind to diskmag's or to another library's.
        nm = subprocess.run(['nm', '-D', '--defined-only', ARGS.module], capture_output=True, text=True, check=True)
        self.assertEqual([line.split()[-1] for line in nm.stdout.splitlines()], ['diskmag_video_module'])

    def test_the_modules_refusal_reaches_the_user(self):
        # The module cannot make the file; its reason comes back as text.
        work = folder('refused')
        program = self.copied_diskmag(work, 'bin')
        run = self.run_recording(program, work, os.path.join('missing', 'out.mp4'))
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn('cannot record the video missing/out.mp4: missing: ' + os.strerror(errno.ENOENT), run.stderr)

    def test_the_module_is_found_beside_diskmag_or_in_libexec(self):
        for module_at in ('bin', 'libexec/diskmag'):
            with self.subTest(module_at):
                work = folder('found_' + module_at.replace('/', '_'))
                program = self.copied_diskmag(work, module_at)
                run = self.run_recording(program, work, 'out.mp4')
                self.assertEqual(run.returncode, 124, run.stderr)
                probe = subprocess.run(['ffprobe', '-v', 'error', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0',
                                        os.path.join(work, 'out.mp4')], capture_output=True, text=True, check=True)
                self.assertEqual(probe.stdout.split(), ['h264', 'aac'])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--diskmag', required=True)
    parser.add_argument('--magtool', required=True)
    parser.add_argument('--module', required=True, help='the video module diskmag-video.so')
    parser.add_argument('--work', required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == '__main__':
    main()
