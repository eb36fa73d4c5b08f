"""diskmag in a window of its own on a private X server (see xvfb), at scale
1 (640x480) with the card emulated and no sound played: input through
xdotool, the picture read back with ImageMagick's import.

    window = DiskmagWindow(xvfb.display, DISKMAG, ['--issue', ISSUE])
    window.key('space'); window.title(); window.close()
"""
import os
import subprocess

from harness.png import read_png
from harness.polling import poll, stop_process


class DiskmagWindow:
    def __init__(self, display, diskmag, args, cwd=None):
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy')
        self.display = display
        self.process = subprocess.Popen([diskmag, '--scale', '1', '--no-sound'] + args, env=env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.id = poll('the window', self._find)

    def _find(self):
        # The window that is shown (SDL may make and drop one before it).
        out = self.xdotool('search', '--onlyvisible', '--pid', str(self.process.pid), check=False)
        return out.split()[-1] if out.strip() else None

    def xdotool(self, *args, check=True):
        done = subprocess.run(['xdotool'] + list(args), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True)
        if check and done.returncode != 0:
            raise AssertionError('xdotool %s: %s' % (' '.join(args), done.stderr))
        return done.stdout

    def title(self):
        return self.xdotool('getwindowname', self.id, check=False).strip()

    def key(self, name):
        self.xdotool('key', '--window', self.id, name)

    def picture(self, path):
        """The window's picture as the X server holds it."""
        subprocess.run(['import', '-window', self.id, 'png24:' + path], check=True,
                       env=dict(os.environ, DISPLAY=self.display))
        return read_png(path)

    def close(self):
        """Ends the window if it still runs (SIGTERM, which SDL turns into its
        quit event, as the desktop's close button does)."""
        stop_process(self.process)
        self.process.stderr.close()

    def finish(self, timeout=60):
        """Closes the window and waits for its end: standard error and the
        exit code."""
        if self.process.poll() is None:
            self.process.terminate()
        _, err = self.process.communicate(timeout=timeout)
        return err, self.process.returncode
