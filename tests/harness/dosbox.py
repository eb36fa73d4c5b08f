"""Runs a DOS program in DOSBox 0.74 under a private Xvfb and drives it like
a user: keys through xdotool to the DOSBox window; screenshots, sound
recordings and video through DOSBox's capture keys, all into a `captures`
folder of the run's work folder.

The capture keys are F13, F14 and F15 of the session's own key map, with no
modifier, and reach no emulated key. DOSBox's own Ctrl+F5 and Ctrl+F6 could:
under load a screenshot key now and then reached the program as Ctrl+F5, a
key press that ended its title early.

Every wait polls for the state it needs (a window, a new file, a screen) up
to a generous time-out; nothing sleeps a fixed time.

Faults of DOSBox 0.74 the harness works around: a screenshot taken before
the first picture is drawn aborts DOSBox (an empty PNG), so screenshots wait
until the title names the program; a screenshot or a change of the picture's
size or rate ends a video recording; now and then a key press is lost, so
screenshot and recording keys are sent again when no file follows.
"""
import os
import re
import shutil
import subprocess
import time

from harness.png import is_complete_png, read_png
from harness.polling import TIMEOUT, HarnessError, poll, stop_process


# DOSBox's keyboard events and the SDL 1.2 key numbers that drive them. A
# mapper file replaces all of DOSBox's default bindings, so it lists every
# key a PC keyboard has.
_KEYS = dict(
    [('f%d' % n, 281 + n) for n in range(1, 13)]
    + [(str(n), 48 + n) for n in range(10)]
    + [(chr(c), c) for c in range(ord('a'), ord('z') + 1)]
    + [('kp_%d' % n, 256 + n) for n in range(10)]
    + [('space', 32), ('esc', 27), ('equals', 61), ('grave', 96), ('tab', 9), ('enter', 13),
       ('bspace', 8), ('lbracket', 91), ('rbracket', 93), ('minus', 45), ('capslock', 301),
       ('semicolon', 59), ('quote', 39), ('backslash', 92), ('lshift', 304), ('rshift', 303),
       ('lalt', 308), ('ralt', 307), ('lctrl', 306), ('rctrl', 305), ('comma', 44), ('period', 46),
       ('slash', 47), ('printscreen', 316), ('scrolllock', 302), ('pause', 19), ('pagedown', 281),
       ('pageup', 280), ('insert', 277), ('home', 278), ('delete', 127), ('end', 279), ('up', 273),
       ('left', 276), ('down', 274), ('right', 275), ('numlock', 300), ('kp_divide', 267),
       ('kp_multiply', 268), ('kp_minus', 269), ('kp_plus', 270), ('kp_period', 266),
       ('kp_enter', 271), ('lessthan', 60)])
# The capture keys: X keycodes the default map leaves to launcher keys, given
# F13-F15 (SDL 1.2 keys 294-296) before DOSBox starts (a key map changed under
# a running DOSBox makes it see stray keys).
_CAPTURE_KEYS = [('scrshot', 'F13', 191, 294), ('recwave', 'F14', 192, 295), ('video', 'F15', 193, 296)]
# DOSBox writes a screenshot within a frame or two (20 ms) of the key; a
# press without a file after this long was lost. The title's still screens
# stand half a second, so a lost press must cost less than that.
SCREENSHOT_RESEND = 0.2


def mapper_file():
    lines = ['key_%s "key %d"' % (name, code) for name, code in _KEYS.items()]
    lines += ['mod_1 "key 306" "key 305"', 'mod_2 "key 308" "key 307"']
    lines += ['hand_%s "key %d"' % (event, code) for event, _, _, code in _CAPTURE_KEYS]
    return '\n'.join(lines) + '\n'


def errorlevel_ladder(result_file, label='E'):
    """Batch lines that write the ERRORLEVEL (0-255) into result_file; label
    keeps the labels of two ladders in one file apart."""
    lines = ['IF ERRORLEVEL %d GOTO %s%d' % (n, label, n) for n in range(255, 0, -1)]
    lines.append('GOTO %s0' % label)
    for n in range(255, -1, -1):
        lines += [':%s%d' % (label, n), 'ECHO %d>%s' % (n, result_file), 'GOTO %sDONE' % label]
    lines.append(':%sDONE' % label)
    return lines


class DosBox:
    """One DOSBox session over a work folder that becomes drive C.

    `commands` are the lines of C:\\RUN.BAT; after them the ERRORLEVEL of the
    last program is written to C:\\EXIT.TXT. With `clock_check` PROBE C runs
    next and its result goes to C:\\CLOCK.TXT. DOSBox then stays at its
    prompt until the session ends.
    """

    def __init__(self, xvfb, work, commands, cycles=7000, memsize=16, nosound=True, clock_check=False):
        self.xvfb = xvfb
        self.work = os.path.abspath(work)
        self.drive = os.path.join(self.work, 'c')
        self.captures = os.path.join(self.work, 'captures')
        self.commands = commands
        self.cycles = cycles
        self.memsize = memsize
        self.nosound = nosound
        self.clock_check = clock_check
        self.env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER='dummy')
        self.taken = set()

    def config(self):
        return '\n'.join([
            '[sdl]', 'fullscreen=false', 'output=surface', 'autolock=false', 'usescancodes=false',
            'mapperfile=%s' % os.path.join(self.work, 'mapper.txt'),
            'waitonerror=false', 'priority=normal,normal',
            '[dosbox]', 'machine=svga_s3', 'captures=%s' % self.captures, 'memsize=%d' % self.memsize,
            '[render]', 'frameskip=0', 'aspect=false', 'scaler=none',
            '[cpu]', 'core=normal', 'cputype=386', 'cycles=fixed %d' % self.cycles,
            '[mixer]', 'nosound=%s' % ('true' if self.nosound else 'false'), 'rate=44100',
            '[gus]', 'gus=true', 'gusrate=44100', 'gusbase=240', 'gusirq=5', 'gusdma=3',
            'ultradir=C:\\ULTRASND',
            '[sblaster]', 'sbtype=none', '[speaker]', 'pcspeaker=false', 'tandy=off', 'disney=false',
            '[midi]', 'mpu401=none', 'mididevice=none',
            '[dos]', 'xms=true', 'ems=false', 'umb=false', 'keyboardlayout=none',
            '[autoexec]', '@echo off', 'mount c "%s"' % self.drive, 'c:', 'cls', 'RUN.BAT', '',
        ])

    def __enter__(self):
        os.makedirs(self.drive, exist_ok=True)
        os.makedirs(self.captures, exist_ok=True)
        for name in ('EXIT.TXT', 'CLOCK.TXT'):
            if os.path.exists(os.path.join(self.drive, name)):
                os.remove(os.path.join(self.drive, name))
        batch = ['@ECHO OFF'] + self.commands + errorlevel_ladder('C:\\EXIT.TXT')
        if self.clock_check:
            batch += ['PROBE C'] + errorlevel_ladder('C:\\CLOCK.TXT', 'K')
        with open(os.path.join(self.drive, 'RUN.BAT'), 'w', newline='\r\n') as f:
            f.write('\n'.join(batch) + '\n')
        with open(os.path.join(self.work, 'dosbox.conf'), 'w') as f:
            f.write(self.config())
        with open(os.path.join(self.work, 'mapper.txt'), 'w') as f:
            f.write(mapper_file())
        subprocess.run(['xmodmap'] + [arg for _, keysym, keycode, _ in _CAPTURE_KEYS
                                      for arg in ('-e', 'keycode %d = %s' % (keycode, keysym))],
                       env=self.env, check=True)
        # The X display accepts clients before DOSBox starts (Xvfb waits for
        # one); DOSBox that cannot open it ends, and the test fails with its
        # log.
        self.log = open(os.path.join(self.work, 'dosbox.log'), 'w')
        self.process = subprocess.Popen(['dosbox', '-conf', os.path.join(self.work, 'dosbox.conf')],
                                        env=self.env, stdout=self.log, stderr=subprocess.STDOUT, cwd=self.work)
        try:
            self.window = poll('the DOSBox window', self._find_window)
        except HarnessError:
            self.log.close()
            with open(os.path.join(self.work, 'dosbox.log')) as log:
                raise HarnessError('DOSBox did not open its window; its log:\n' + log.read()[-2000:])
        self._xdotool('windowfocus', self.window)
        poll('the DOSBox window to take the focus',
             lambda: self._xdotool_output('getwindowfocus') == self.window)
        return self

    def __exit__(self, *exc):
        stop_process(self.process)
        self.log.close()

    def _alive(self):
        if self.process.poll() is not None:
            raise HarnessError('DOSBox ended (exit status %s); see %s/dosbox.log'
                               % (self.process.returncode, self.work))

    def _xdotool(self, *args):
        subprocess.run(['xdotool'] + list(args), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _xdotool_output(self, *args):
        out = subprocess.run(['xdotool'] + list(args), env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        return out.stdout.strip()

    def _find_window(self):
        self._alive()
        found = self._xdotool_output('search', '--name', 'DOSBox')
        return found.split('\n')[0] if found else None

    def title(self):
        return self._xdotool_output('getwindowname', self.window)

    def wait_for_program(self, name, timeout=TIMEOUT):
        """Waits until DOSBox names `name` as the running program in its title
        (a screenshot before the first drawn frame would crash DOSBox 0.74)."""
        pattern = re.compile(r'Program:\s+%s\b' % re.escape(name.upper()))
        poll('%s to run' % name, lambda: self._alive() or pattern.search(self.title()), timeout=timeout)

    def key(self, *names):
        """Presses and releases each key (xdotool names: Return, Escape,
        Down, Right, F1, 3, ...)."""
        self._alive()
        for name in names:
            self._xdotool('key', '--delay', '40', name)

    def new_captures(self, suffix):
        found = []
        for name in sorted(os.listdir(self.captures)):
            path = os.path.join(self.captures, name)
            if name.endswith(suffix) and path not in self.taken:
                found.append(path)
        return found

    def screenshot(self):
        """Takes a screenshot and returns it once DOSBox has written it. A key
        press that DOSBox lost (it happens now and then under load, seen as
        the title switches to 320x200) is sent again after SCREENSHOT_RESEND
        seconds without a new file. Another press while one is pending costs
        nothing: DOSBox writes at most one screenshot a frame, and a late one
        is a picture of its time, taken in order."""
        def written():
            self._alive()
            for path in self.new_captures('.png'):
                if is_complete_png(path):
                    self.taken.add(path)
                    return path
            return None
        deadline = time.monotonic() + TIMEOUT
        while True:
            self.key('F13')
            try:
                return read_png(poll('a DOSBox screenshot', written, timeout=SCREENSHOT_RESEND))
            except HarnessError:
                if time.monotonic() > deadline:
                    raise

    def wait_for_screen(self, what, matches, timeout=TIMEOUT):
        """Takes screenshots until matches(picture) is true; returns that
        picture. On a time-out the last picture is kept as <what>.png."""
        last = []

        def check():
            picture = self.screenshot()
            last[:] = [picture]
            return picture if matches(picture) else None
        started = time.monotonic()
        try:
            found = poll(what, check, timeout=timeout, interval=0)
            print('dosbox: %s after %.1f s' % (what, time.monotonic() - started), flush=True)
            return found
        except HarnessError:
            if last:
                keep = os.path.join(self.work, 'last-%s.png' % what.replace(' ', '-'))
                newest = sorted(self.taken)[-1]
                shutil.copy(newest, keep)
            raise

    def video_key(self):
        self.key('F15')

    def start_recording(self, video=False):
        """Starts a sound (or video) recording and waits for its file; a key
        DOSBox lost is sent again."""
        suffix = '.avi' if video else '.wav'
        before = set(self.new_captures(suffix))
        deadline = time.monotonic() + TIMEOUT
        while True:
            if video:
                self.video_key()
            else:
                self.key('F14')
            try:
                poll('a DOSBox recording to start', lambda: set(self.new_captures(suffix)) - before, timeout=3)
                return
            except HarnessError:
                if time.monotonic() > deadline:
                    raise

    def recorded_seconds(self):
        """How much sound the running recording holds so far: DOSBox writes
        44.1 kHz 16-bit stereo as it goes."""
        sizes = [os.path.getsize(path) for path in self.new_captures('.wav')]
        return max(0, max(sizes, default=0) - 44) / (44100 * 4)

    def wait_for_recorded_sound(self, seconds):
        """Waits until the running sound recording holds `seconds` of sound."""
        poll('%g s of recorded sound' % seconds, lambda: self.recorded_seconds() >= seconds)

    def stop_recording(self, video=False):
        """Stops the sound (or video) recording; returns the finished files
        (DOSBox starts a new video file whenever the picture changes)."""
        suffix = '.avi' if video else '.wav'
        if video:
            self.video_key()
        else:
            self.key('F14')
        # DOSBox writes the header last, when it closes the file: wait until
        # the newest file's size stays the same over a poll.
        sizes = {}

        def finished():
            self._alive()
            files = self.new_captures(suffix)
            if not files:
                return None
            newest = files[-1]
            size = os.path.getsize(newest)
            stable = size > 0 and sizes.get(newest) == size
            sizes[newest] = size
            return newest if stable else None
        poll('a DOSBox recording', finished, interval=0.25)
        files = self.new_captures(suffix)
        self.taken.update(files)
        return files

    def exit_code(self, timeout=TIMEOUT, name='EXIT.TXT'):
        """Waits until RUN.BAT has written the ERRORLEVEL, and returns it."""
        path = os.path.join(self.drive, name)

        def written():
            self._alive()
            try:
                with open(path) as f:
                    text = f.read().strip()
            except OSError:
                return None
            return text if text.isdigit() else None
        return int(poll('the program to end', written, timeout=timeout))
