"""The command lines of the DOSBox and page test programs, for a test that
runs them on files of its own (the package test runs them on a published
issue). CTest's own lines are in tests/dos and tests/web's CMakeLists.txt."""
import os
import sys

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def dosbox_test(binary, exe, work, case):
    """tests/dos/dosbox_tests.py on DISKMAG.EXE `exe` (its issue's files
    beside it), with the build `binary`'s probe, ROM font and diskmag."""
    return [sys.executable, os.path.join(TESTS, 'dos', 'dosbox_tests.py'),
            '--probe', os.path.join(binary, 'tests', 'dos', 'PROBE.COM'),
            '--font', os.path.join(binary, 'src', 'platform', 'host', 'rom_font.cpp'),
            '--work', work, '--exe', exe, '--diskmag', os.path.join(binary, 'diskmag'), '--require-exe', '1', case]


def web_test(binary, web, issue_source, case):
    """tests/web/web_page_test.py on the page in folder `web`, with the build
    `binary`'s diskmag and magtool."""
    return ['/usr/bin/python3', os.path.join(TESTS, 'web', 'web_page_test.py'), '--web', web,
            '--diskmag', os.path.join(binary, 'diskmag'), '--magtool', os.path.join(binary, 'magtool'),
            '--issue-source', issue_source, case]
