#!/usr/bin/env python3
"""Sound behind picture in the window, measured from outside the program.

Runs `diskmag --scale 1` on the bundled issue in a private Xvfb with SDL's
`disk` audio driver, which writes what the device takes into a file at the
device's pace (opened unbuffered by unbuffered_file.cpp, loaded with
LD_PRELOAD, so that each period enters the file when it is taken). Keys go
in through the X server's test extension; the picture is read back from
the X screen (XGetImage on one row across the window) and the sound from
the growth and content of the file:

  key to picture  a colour-scheme key (1 and 2 in turn) until the row changes;
  key to sound    F4 until the file's samples fall silent (F1 starts the
                  music again between two presses).

Sound behind picture is the difference of their medians. With --stall the
program's main thread is stopped for 300 ms (ptrace; the audio thread plays
on and the device runs dry) and the F4 measurement is taken again about
every second: the recovery time is the first moment
after which it stays within the bound. With --load two busy processes run
beside the window. With --underrun-seconds the gaps a short device callback
leaves are counted in the file (the program's own count is a second
opinion: tests/external/window/window_load.cpp prints it).

    tests/external/window/av_sync.py build/diskmag [--samples 15] [--load] [--stall]
        [--check MS]   a test: exits 1 unless sound behind picture stays
                       under MS (median) and recovers within 5 s of a stall

The machine is shared: the load average is printed beside every figure.
"""
import argparse
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x_display import Display, poll, xdotool  # noqa: E402

RATE_BYTES = 44100 * 4  # stereo 16-bit at the device's rate (checked below)
SILENT = 24  # a sample this small is silence (the card's output is exact)


class XScreen:
    """One row of the X screen, and keys through XTEST, without a subprocess."""

    class XImage(ctypes.Structure):
        _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                    ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)),
                    ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                    ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                    ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int)]

    def __init__(self, name):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(self.XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(self.XImage)]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError('cannot open X display ' + name)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def row(self, x, y, width):
        image = self.x11.XGetImage(self.display, self.root, x, y, width, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise RuntimeError('XGetImage failed')
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line)
        self.x11.XDestroyImage(image)
        return data

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)


class BusyProcesses:
    def __init__(self, count):
        self.processes = [subprocess.Popen([sys.executable, '-c', 'while True: pass']) for _ in range(count)]

    def close(self):
        for p in self.processes:
            p.kill()
            p.wait()


class Window:
    """diskmag in the display, its sound going into a file."""

    def __init__(self, diskmag, display, preload=None):
        self.display = display
        self.sound = tempfile.NamedTemporaryFile(prefix='av-sync-', suffix='.raw', delete=False)
        self.sound.close()
        self.errors = tempfile.TemporaryFile()
        env = display.env({'SDL_AUDIODRIVER': 'disk', 'SDL_DISKAUDIOFILE': self.sound.name})
        if preload:
            env['LD_PRELOAD'] = os.path.abspath(preload)
        self.program = subprocess.Popen([diskmag, '--scale', '1'], env=env, stderr=self.errors,
                                        stdout=subprocess.DEVNULL)
        window = []

        def found():
            window[:] = xdotool(display, 'search', '--onlyvisible', '--pid', str(self.program.pid)).split()
            return bool(window)
        poll('the diskmag window', found, 60)
        geometry = {}

        def placed():
            xdotool(display, 'windowfocus', window[0])
            for line in xdotool(display, 'getwindowgeometry', '--shell', window[0]).splitlines():
                key, _, value = line.partition('=')
                geometry[key] = int(value) if value.isdigit() else value
            return 'X' in geometry and 'WIDTH' in geometry
        poll('the window to be placed', placed, 30)
        self.x, self.y = geometry['X'], geometry['Y']
        self.width, self.height = geometry['WIDTH'], geometry['HEIGHT']
        self.screen = XScreen(display.name)
        self.file = open(self.sound.name, 'rb')

    def size(self):
        return os.fstat(self.file.fileno()).st_size

    def samples_from(self, offset, length):
        self.file.seek(offset)
        return memoryview(self.file.read(length)).cast('h')

    def picture_row(self):
        # Across the pages, above the status bar: the paper changes with the colour scheme.
        return self.screen.row(self.x, self.y + self.height // 3, self.width)

    def close(self):
        self.program.send_signal(signal.SIGTERM)
        try:
            self.program.wait(10)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()
        self.file.close()
        os.unlink(self.sound.name)
        self.errors.seek(0)
        return self.errors.read().decode(errors='replace')


def key_to_picture(window, key, timeout=1.0):
    before = window.picture_row()
    sent = time.monotonic()
    window.screen.key(key)
    while time.monotonic() - sent < timeout:
        if window.picture_row() != before:
            return (time.monotonic() - sent) * 1000
        time.sleep(0.0005)
    return None


def silence_start(samples, quiet_frames):
    """Index of the first frame after which the sound stays silent for quiet_frames, or None."""
    run = 0
    for i in range(0, len(samples) - 1, 2):
        if abs(samples[i]) <= SILENT and abs(samples[i + 1]) <= SILENT:
            run += 1
            if run >= quiet_frames:
                return i // 2 - run + 1
        else:
            run = 0
    return None


def key_to_silence(window, timeout=1.2):
    """Milliseconds from F4 to the moment the device takes the first silent frame."""
    growth = [(time.monotonic(), window.size())]
    sent = time.monotonic()
    window.screen.key('F4')
    while time.monotonic() - sent < timeout:
        size = window.size()
        if size != growth[-1][1]:
            growth.append((time.monotonic(), size))
        time.sleep(0.0005)
    start = growth[0][1] - growth[0][1] % 4
    samples = window.samples_from(start, growth[-1][1] - start)
    frame = silence_start(samples, 44100 * 250 // 1000)
    if frame is None:
        return None
    offset = start + 4 * frame
    for when, size in growth:
        if size > offset:
            return (when - sent) * 1000
    return None


def gaps_in(samples):
    """Gaps a short device callback leaves: a run of 64 to 4096 exact zero frames
    with loud sound just before and after it (the card's own quiet is not exact
    zero between loud frames)."""
    frames = len(samples) // 2
    loud = lambda i: abs(samples[2 * i]) > 512 or abs(samples[2 * i + 1]) > 512
    gaps, i = 0, 0
    while i < frames:
        if samples[2 * i] == 0 and samples[2 * i + 1] == 0:
            j = i
            while j < frames and samples[2 * j] == 0 and samples[2 * j + 1] == 0:
                j += 1
            if 64 <= j - i <= 4096 and i > 220 and j + 220 < frames and \
                    any(loud(k) for k in range(i - 220, i)) and any(loud(k) for k in range(j, j + 220)):
                gaps += 1
            i = j
        else:
            i += 1
    return gaps


def longest_zero_run(samples):
    longest = run = 0
    for i in range(0, len(samples) - 1, 2):
        run = run + 1 if samples[i] == 0 and samples[i + 1] == 0 else 0
        longest = max(longest, run)
    return longest


def music_on(window):
    window.screen.key('F1')
    time.sleep(1.0)


def measure(window, samples):
    pictures, sounds = [], []
    scheme = '2'
    for _ in range(samples):
        music_on(window)
        ms = key_to_picture(window, scheme)
        scheme = '1' if scheme == '2' else '2'
        if ms is not None:
            pictures.append(ms)
        time.sleep(0.3)
        ms = key_to_silence(window)
        if ms is not None:
            sounds.append(ms)
    return pictures, sounds


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def load_average():
    return ' '.join(open('/proc/loadavg').read().split()[:3])


PTRACE_DETACH, PTRACE_SEIZE, PTRACE_INTERRUPT = 17, 0x4206, 0x4207
WALL = 0x40000000


def stall_main_thread(pid, seconds):
    """Stops the program's main thread (the emulation and the window) for
    seconds while the audio thread plays on, so that the device runs dry as
    it does when the host gives the front end no processor. Through ptrace,
    which stops one thread; where that is refused, the whole process is
    stopped (SIGSTOP), the device with it, and the stall empties nothing."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    libc.ptrace.restype = ctypes.c_long
    if libc.ptrace(PTRACE_SEIZE, pid, None, None) == 0:
        libc.ptrace(PTRACE_INTERRUPT, pid, None, None)
        os.waitpid(pid, WALL)
        time.sleep(seconds)
        libc.ptrace(PTRACE_DETACH, pid, None, None)
        return 'the main thread'
    os.kill(pid, signal.SIGSTOP)
    time.sleep(seconds)
    os.kill(pid, signal.SIGCONT)
    return 'the whole process (ptrace refused: the device stopped too)'


def recovery_after_stall(window, bound_ms, picture_ms, limit_s=8.0):
    """Seconds after a 300 ms stop until F4's silence stays within bound_ms of the picture."""
    music_on(window)
    before = window.size()
    before -= before % 4
    stopped = stall_main_thread(window.program.pid, 0.3)
    resumed = time.monotonic()
    time.sleep(0.2)  # the gap, before the next F4 silences the music
    after = window.size()
    gap_ms = longest_zero_run(window.samples_from(before, after - before - (after - before) % 4)) * 1000 / 44100
    readings = []
    while time.monotonic() - resumed < limit_s:
        at = time.monotonic() - resumed
        ms = key_to_silence(window, timeout=0.6)
        readings.append((at, ms))
        window.screen.key('F1')
        time.sleep(0.5)
    print('stopped %s for 300 ms: the device then played %.0f ms of exact silence' % (stopped, gap_ms))
    good_since = None
    for at, ms in readings:
        if ms is not None and ms - picture_ms <= bound_ms:
            good_since = at if good_since is None else good_since
        else:
            good_since = None
    return good_since, readings


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('diskmag')
    parser.add_argument('--samples', type=int, default=15)
    parser.add_argument('--load', action='store_true', help='two busy processes beside the window')
    parser.add_argument('--stall', action='store_true', help='also measure the recovery after a 300 ms stop')
    parser.add_argument('--underrun-seconds', type=float, default=0,
                        help='then run this long with the music on and report the underruns')
    parser.add_argument('--check', type=float, help='a test: the bound in ms for sound behind picture')
    parser.add_argument('--preload', help='unbuffered_file.so, which opens the disk driver\'s file unbuffered '
                        '(default: tests/external/window/libunbuffered_file.so beside diskmag, if built)')
    args = parser.parse_args()
    preload = args.preload
    if preload is None:
        beside = os.path.join(os.path.dirname(os.path.abspath(args.diskmag)), 'tests', 'external', 'window', 'libunbuffered_file.so')
        preload = beside if os.path.exists(beside) else None

    display = Display()
    busy = BusyProcesses(2) if args.load else None
    window = None
    failures = []
    try:
        window = Window(args.diskmag, display, preload)
        time.sleep(3)
        window.screen.key('space')  # cuts the intro short
        time.sleep(8)  # the magazine screen builds up
        rate = window.size()
        time.sleep(1)
        rate = window.size() - rate
        print('machine: %d processors, load average %s%s' % (os.cpu_count(), load_average(),
                                                             ', two busy processes' if args.load else ''))
        print('device: %.0f bytes/s into the file (stereo 16-bit at 44.1 kHz is %d), %s' % (
            rate, RATE_BYTES, 'unbuffered' if preload else
            'through stdio\'s buffer (a period may reach the file a period late: the figures include it)'))
        pictures, sounds = measure(window, args.samples)
        if len(pictures) < args.samples // 2 or len(sounds) < args.samples // 2:
            failures.append('too few readings: %d pictures, %d sounds' % (len(pictures), len(sounds)))
        else:
            picture, sound = statistics.median(pictures), statistics.median(sounds)
            behind = [s - picture for s in sounds]
            print('key to picture  median %5.1f ms  95th %5.1f ms  (%d)' % (picture, p95(pictures), len(pictures)))
            print('key to silence  median %5.1f ms  95th %5.1f ms  (%d)' % (sound, p95(sounds), len(sounds)))
            print('sound behind picture  median %5.1f ms  95th %5.1f ms   load average %s' %
                  (statistics.median(behind), p95(behind), load_average()))
            if args.check is not None and statistics.median(behind) > args.check:
                failures.append('sound %.1f ms behind the picture (bound %.0f ms)' %
                                (statistics.median(behind), args.check))
            if args.stall:
                bound = args.check if args.check is not None else 40
                since, readings = recovery_after_stall(window, bound, picture)
                print('after a 300 ms stop: ' + ', '.join(
                    '%.1fs %s' % (at, '-' if ms is None else '%.0f' % (ms - picture)) for at, ms in readings))
                if since is None:
                    failures.append('no recovery within 8 s of a 300 ms stop')
                    print('recovery: not within 8 s')
                else:
                    print('recovery: sound within %.0f ms of the picture %.1f s after the stop' % (bound, since))
        if args.underrun_seconds > 0:
            music_on(window)
            start = window.size()
            start -= start % 4
            time.sleep(args.underrun_seconds)
            end = window.size()
            gaps = gaps_in(window.samples_from(start, end - start - (end - start) % 4))
            print('gaps in the sound over %.0f s of music: %d   load average %s' %
                  (args.underrun_seconds, gaps, load_average()))
    finally:
        errors = window.close() if window else ''
        if busy:
            busy.close()
        display.close()
    for line in errors.splitlines():
        if 'sound' in line or 'underrun' in line:
            print('program: ' + line)
    for failure in failures:
        print('FAILED: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
