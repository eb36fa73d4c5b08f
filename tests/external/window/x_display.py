"""A private Xvfb display for the window's measurements from outside (the
window's sound-behind-picture test and the window's benchmarks), and xdotool
on it."""
import os
import subprocess
import time


def poll(what, test, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return
        time.sleep(0.1)
    raise RuntimeError('timed out waiting for ' + what)


class Display:
    def __init__(self):
        for number in range(140, 200):
            if os.path.exists('/tmp/.X11-unix/X%d' % number) or os.path.exists('/tmp/.X%d-lock' % number):
                continue
            self.name = ':%d' % number
            self.process = subprocess.Popen(
                ['Xvfb', self.name, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                poll('Xvfb', self.ready, 15)
                return
            except RuntimeError:
                self.process.kill()
                self.process.wait()
        raise RuntimeError('no Xvfb display')

    def ready(self):
        return subprocess.run(['xdotool', 'getmouselocation'], env=self.env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def env(self, extra=None):
        env = dict(os.environ, DISPLAY=self.name)
        env.update(extra or {})
        return env

    def close(self):
        self.process.terminate()
        self.process.wait()


def xdotool(display, *args):
    return subprocess.run(['xdotool'] + list(args), env=display.env(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, universal_newlines=True).stdout.strip()
