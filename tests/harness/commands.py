"""The command lines of the DOSBox and page test programs, for a test that
runs them on files of its own (the package test runs them on a published
issue). CTest's own lines are in tests/external/dosbox and tests/external/chromium's CMakeLists.txt."""
import os
import shutil
import sys

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def dosbox_test(binary, exe, work, case):
    """tests/external/dosbox/dosbox_tests.py on DISKMAG.EXE `exe` (its issue's files
    beside it), with the build `binary`'s probe, ROM font and diskmag."""
    return [sys.executable, os.path.join(TESTS, 'external', 'dosbox', 'dosbox_tests.py'),
            '--probe', os.path.join(binary, 'tests', 'external', 'dosbox', 'PROBE.COM'),
            '--font', os.path.join(binary, 'src', 'platform', 'host', 'rom_font.cpp'),
            '--work', work, '--exe', exe, '--diskmag', os.path.join(binary, 'diskmag'), '--require-exe', '1', case]


def with_test_hook(binary, web, into):
    """A copy in `into` of the page in folder `web` (a published one, which
    has no test hook) with the build `binary`'s test hook, started as the
    test build's page starts it; returns `into`."""
    shutil.copytree(web, into)
    for name in ('test_main.js', 'test_hook.js'):
        shutil.copy(os.path.join(binary, 'web-test', name), into)
    index = os.path.join(into, 'index.html')
    with open(index, encoding='utf-8') as f:
        page = f.read()
    if 'src="main.js"' not in page:
        raise ValueError(index + ': no main.js script')
    with open(index, 'w', encoding='utf-8') as f:
        f.write(page.replace('src="main.js"', 'src="test_main.js"'))
    return into


def web_test(binary, web, issue_source, case, work):
    """tests/external/chromium/web_page_test.py on the page in folder `web` (given the test
    hook in a copy under `work`), with the build `binary`'s diskmag and
    magtool."""
    hooked = with_test_hook(binary, web, os.path.join(work, 'web-with-test-hook'))
    return ['/usr/bin/python3', os.path.join(TESTS, 'external', 'chromium', 'web_page_test.py'), '--web', hooked, '--built-web', web,
            '--diskmag', os.path.join(binary, 'diskmag'), '--magtool', os.path.join(binary, 'magtool'),
            '--issue-source', issue_source, case]
