#!/usr/bin/python3
"""The page on every screen, in headless Chromium: a phone upright
(390x844) and on its side (844x390) with touch, and a laptop (1280x800)
without. Read by geometry: nothing scrolls sideways, every control lies
inside the viewport, the bar's buttons stand in one row or behind a compact
menu, the picture is whole at 4:3 and as large as its space allows, and a
message lies over the stage without moving the picture and fades. A
screenshot of each size goes to $DISKMAG_LAYOUT_SHOTS when set.

Usage: layout_test.py --web BUILD/web-test --built-web BUILD/web
       --diskmag BUILD/diskmag --magtool BUILD/magtool --issue-source ISSUE_TXT
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402
from harness import poll  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

SIZES = [(390, 844, True), (844, 390, True), (1280, 800, False)]

# Each visible control's box, the viewport and the picture's and stage's.
GEOMETRY = '''
  const box = (e) => e.getBoundingClientRect().toJSON();
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  const controls = [...document.querySelectorAll('button, a, #touchkeys')].filter(shown)
    .map((e) => Object.assign(box(e), {id: e.id || e.dataset.key || e.textContent.trim()}));
  return {
    width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth,
    controls, canvas: box(document.getElementById('screen')), stage: box(document.getElementById('stage')),
    bar: [...document.querySelectorAll('#bar > button, #actions > button, #actions > a')].filter(shown).map(box),
    barButtons: [...document.querySelectorAll('#bar button')].filter(shown).map(box),
    barBox: box(document.getElementById('bar')),
  };'''


class LayoutTest(page.PageSession):
    def tearDown(self):
        self.browser.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        self.browser.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def at_size(self, width, height, touch):
        self.browser.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5})
        self.browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': touch})
        self.open_test_page()
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')

    def assert_inside(self, g, box, what):
        self.assertTrue(box['left'] >= 0 and box['top'] >= 0 and box['right'] <= g['width'] + 0.5 and
                        box['bottom'] <= g['height'] + 0.5, '%s %s outside %dx%d' % (what, box, g['width'], g['height']))

    def assert_laid_out(self, g, size, width, height):
        # The layout viewport is the screen's (a page too wide for a phone
        # widens it), and nothing scrolls sideways.
        self.assertEqual((g['width'], g['height']), (width, height), size)
        self.assertEqual(g['scrollWidth'], width, size)
        for c in g['controls']:
            self.assert_inside(g, c, c['id'])
        # The bar's buttons in one row: one line through their middles,
        # every label on one line (all buttons as tall as one), the bar no
        # taller than its buttons.
        middles = [(b['top'] + b['bottom']) / 2 for b in g['bar']]
        self.assertLessEqual(max(middles) - min(middles), 2, (size, g['bar']))
        heights = [b['height'] for b in g['barButtons']]
        self.assertLessEqual(max(heights) - min(heights), 1, (size, g['barButtons']))
        self.assertTrue(all(b['height'] <= heights[0] + 1 for b in g['bar']), (size, g['bar']))
        self.assertLessEqual(g['barBox']['height'], heights[0] + 16, (size, g['barBox']))
        # The picture whole, at 4:3, as large as the stage allows one way.
        canvas, stage = g['canvas'], g['stage']
        self.assert_inside(g, canvas, 'the picture')
        self.assertAlmostEqual(canvas['width'] / canvas['height'], 4 / 3, delta=0.01)
        self.assertTrue(abs(canvas['width'] - stage['width']) <= 4 or abs(canvas['height'] - stage['height']) <= 4,
                        (size, canvas, stage))
        self.assertGreaterEqual(canvas['top'], stage['top'] - 0.5)
        self.assertLessEqual(canvas['bottom'], stage['bottom'] + 0.5)

    def test_every_size_fits_the_viewport(self):
        shots = os.environ.get('DISKMAG_LAYOUT_SHOTS')
        for width, height, touch in SIZES:
            size = '%dx%d' % (width, height)
            self.at_size(width, height, touch)
            g = self.js(GEOMETRY)
            self.assert_laid_out(g, size, width, height)
            touch_row = self.browser.find_element(By.ID, 'touchkeys')
            self.assertEqual(touch_row.is_displayed(), touch, size)
            # The compact menu, where there is one: its buttons inside the
            # viewport too, the picture where it was.
            menu = self.browser.find_element(By.ID, 'menu')
            if menu.is_displayed():
                menu.click()
                opened = self.js(GEOMETRY)
                self.assertTrue(self.browser.find_element(By.ID, 'link').is_displayed(), size)
                for c in opened['controls']:
                    self.assert_inside(opened, c, c['id'])
                self.assertEqual(opened['canvas'], g['canvas'], size)
                if shots:
                    self.browser.save_screenshot(os.path.join(shots, 'layout-%s-menu.png' % size))
            # A message (the link, long and unbroken) over the stage.
            self.browser.find_element(By.ID, 'link').click()
            message = self.browser.find_element(By.ID, 'message')
            poll('the message', message.is_displayed, 10)
            with_message = self.js(GEOMETRY)
            self.assertEqual(with_message['canvas'], g['canvas'], size)
            self.assertEqual(with_message['scrollWidth'], g['width'], size)
            self.assert_inside(with_message, message.rect | {
                'right': message.rect['x'] + message.rect['width'], 'bottom': message.rect['y'] + message.rect['height'],
                'left': message.rect['x'], 'top': message.rect['y']}, 'the message')
            if shots:
                self.browser.save_screenshot(os.path.join(shots, 'layout-%s.png' % size))
        # It fades after a few seconds, the picture where it was.
        poll('the message to fade', lambda: not message.is_displayed(), 15)
        self.assertEqual(self.js(GEOMETRY)['canvas'], g['canvas'], size)


if __name__ == '__main__':
    page.main()
