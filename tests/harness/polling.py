"""Waiting for a state with a time-out, and ending a child process.

Every wait of the harness polls for the state it needs (a window, a file, a
picture, a value in the page) up to a generous time-out; nothing sleeps a
fixed time. HARNESS_TIMEOUT (seconds) changes the default time-out for a
slow machine.
"""
import os
import subprocess
import time

TIMEOUT = float(os.environ.get('HARNESS_TIMEOUT', os.environ.get('DOSBOX_TEST_TIMEOUT', '60')))


class HarnessError(Exception):
    pass


def poll(what, check, timeout=TIMEOUT, interval=0.05):
    """Calls check() until it returns something true and returns that; fails
    after timeout seconds, naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise HarnessError('timed out after %.0f s waiting for %s' % (timeout, what))
        time.sleep(interval)


def stop_process(process, grace=10):
    """Ends a child that is still running: SIGTERM, then SIGKILL if it has not
    gone after `grace` seconds; always reaped."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
