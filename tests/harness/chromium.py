"""Headless Chromium through Debian's chromium-driver and selenium."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_browser(profile, autoplay=True):
    """A headless Chromium with its own profile folder; without `autoplay`
    it allows sound only after a user gesture, as browsers do by default.
    End it with quit() (the driver ends the browser with it)."""
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    if autoplay:
        options.add_argument('--autoplay-policy=no-user-gesture-required')
    for flag in ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--no-first-run', '--user-data-dir=' + profile,
                 '--window-size=1024,800']:
        options.add_argument(flag)
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
