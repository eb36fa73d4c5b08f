"""A private X server for programs that need a window (DOSBox)."""
import os
import subprocess

from harness.polling import HarnessError, poll, stop_process


class Xvfb:
    """A private X server without authorisation and without TCP. Xvfb picks a
    free display number itself (-displayfd), so parallel tests never share or
    race for one; -noreset keeps it from restarting (and refusing clients for
    a moment) when its last client leaves between two DOSBox sessions."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-noreset', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        number = b''
        with os.fdopen(read_end, 'rb') as pipe:
            while not number.endswith(b'\n'):
                byte = pipe.read(1)  # Xvfb writes the number once it listens
                if not byte:
                    break
                number += byte
        if not number.strip().isdigit():
            stop_process(self.process)
            raise HarnessError('Xvfb did not start')
        self.display = ':%d' % int(number)
        # Seen under heavy load: a client started right after the number came
        # could not open the display. Wait until one can.
        poll('the X display %s to accept clients' % self.display, self._accepts_clients)
        return self

    def _accepts_clients(self):
        if self.process.poll() is not None:
            raise HarnessError('Xvfb ended (exit status %s)' % self.process.returncode)
        return subprocess.run(['xdotool', 'getdisplaygeometry'], env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def __exit__(self, *exc):
        stop_process(self.process)
