#!/usr/bin/python3
"""The page on a touch screen, in headless Chromium with touch emulated
(DevTools Emulation.setTouchEmulationEnabled, Input.dispatchTouchEvent):
a tap on a menu item opens it, a swipe across the pages turns them, each
picture equal to the headless run of the equivalent mouse and keys; the
row of touch buttons types its keys.

Usage: touch_test.py --web BUILD/web --diskmag BUILD/diskmag
       --magtool BUILD/magtool --issue-source ISSUE_TXT [unittest args]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402
from harness import poll, write_script  # noqa: E402
from web_page_test import headless  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


class TouchTest(page.PageSession):
    def client_point(self, x, y):
        """The middle of the driver's pixel (x, y) of the 640x400 screen on the page."""
        rect = self.js('return document.getElementById("screen").getBoundingClientRect().toJSON()')
        return (rect['left'] + (x + 0.5) * rect['width'] / 640, rect['top'] + (y + 0.5) * rect['height'] / 400)

    def touch(self, kind, x, y):
        points = [] if kind == 'touchEnd' else [{'x': x, 'y': y, 'id': 1}]
        self.browser.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': kind, 'touchPoints': points})

    def tap(self, x, y):
        cx, cy = self.client_point(x, y)
        changes = self.js('return diskmagStats.buttonChanges')
        self.touch('touchStart', cx, cy)
        self.touch('touchEnd', cx, cy)
        poll('the tap', lambda: self.js('return diskmagStats.buttonChanges') > changes, 10)

    def swipe(self, from_x, to_x, y):
        (ax, ay), (bx, _) = self.client_point(from_x, y), self.client_point(to_x, y)
        typed = self.js('return diskmagStats.keysTyped')
        self.touch('touchStart', ax, ay)
        for i in range(1, 6):
            self.touch('touchMove', ax + (bx - ax) * i / 5, ay)
        self.touch('touchEnd', bx, ay)
        poll('the swipe', lambda: self.js('return diskmagStats.keysTyped') > typed, 10)

    def test_tap_opens_an_item_and_swipes_turn_like_the_keys(self):
        self.browser.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        shots = os.path.join(self.work, 'touch_shots')
        script = os.path.join(self.work, 'touch.script')
        # "Riding the retrace" on the right page: clicked, held for 100 ms.
        steps = [(800, 'key', 'Escape'), (7000, 'mouse', '400 172'), (7000, 'press', 'left'),
                 (7100, 'release', 'left'), (9000, 'shot', 'tapped.png'), (9000, 'key', 'Right'),
                 (10500, 'shot', 'swiped_forward.png'), (10500, 'key', 'Left'), (12000, 'shot', 'swiped_back.png'),
                 (12000, 'key', 'F2'), (12000, 'key', '3'), (13000, 'shot', 'buttons.png')]
        write_script(script, steps)
        run = headless(['--issue', os.path.join(page.ARGS.web, 'issue'), '--script', script, '--shots', shots,
                        '--max-seconds', '14'], self.work)
        self.assertEqual(run.returncode, 124, run.stderr)
        self.open_test_page()
        self.assertTrue(self.browser.find_element(By.ID, 'touchkeys').is_displayed())
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.tap(400, 172)
        self.js('diskmagTest.advanceTo(7100)')
        self.js('diskmagTest.advanceTo(9000)')
        self.assert_canvas_is(os.path.join(shots, 'tapped.png'))
        self.swipe(500, 140, 200)
        self.js('diskmagTest.advanceTo(10500)')
        self.assert_canvas_is(os.path.join(shots, 'swiped_forward.png'))
        self.swipe(140, 500, 200)
        self.js('diskmagTest.advanceTo(12000)')
        self.assert_canvas_is(os.path.join(shots, 'swiped_back.png'))
        for key in ['F2', '3']:
            typed = self.js('return diskmagStats.keysTyped')
            self.browser.find_element(By.CSS_SELECTOR, '#touchkeys button[data-key="%s"]' % key).click()
            poll('button ' + key, lambda: self.js('return diskmagStats.keysTyped') > typed, 10)
        self.js('diskmagTest.advanceTo(13000)')
        self.assert_canvas_is(os.path.join(shots, 'buttons.png'))


if __name__ == '__main__':
    page.main()
