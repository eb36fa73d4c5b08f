"""What the tests that run outside programs share: waits with a time-out
(polling), PNG reading (png), the headless front end's runs (headless), a
private X server (xvfb), DOSBox driven like a user (dosbox) and headless
Chromium (chromium), and the command lines of the DOSBox and page tests
(commands).

A test program puts the tests folder on sys.path and imports what it needs:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    from harness import poll, read_png, run_headless, write_script

harness.dosbox and harness.chromium are imported by name: they need DOSBox's
tools or selenium, which the other tests do without.
"""
from harness.headless import run_headless, write_script
from harness.png import Picture, first_difference, is_complete_png, read_png, read_png_rgb
from harness.polling import TIMEOUT, HarnessError, poll, stop_process
from harness.xvfb import Xvfb

__all__ = ['TIMEOUT', 'HarnessError', 'Picture', 'Xvfb', 'first_difference', 'is_complete_png', 'poll',
           'read_png', 'read_png_rgb', 'run_headless', 'stop_process', 'write_script']
