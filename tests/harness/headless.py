"""The headless front end (`diskmag --headless`), the reference every
outside test compares with: scripts of timed steps and their runs."""
import subprocess


def write_script(path, steps):
    """Writes a headless script: (milliseconds, kind, what) a line, as
    `diskmag --headless --script` reads them ("800 key Escape")."""
    with open(path, 'w') as f:
        for ms, kind, what in steps:
            f.write('%d %s %s\n' % (ms, kind, what))


def run_headless(diskmag, args, cwd=None, timeout=300):
    """Runs `diskmag --headless ARGS`; returns the finished process with its
    output as bytes (returncode, stdout, stderr)."""
    return subprocess.run([diskmag, '--headless'] + list(args), cwd=cwd, capture_output=True, timeout=timeout)
