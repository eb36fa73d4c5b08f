// Touch: a tap is a left click where the finger is, a horizontal swipe
// across the pages turns them (Left/Right), a long press is the right
// button (back). The buttons under the picture give the keys a phone lacks.
const SWIPE_MIN_PX = 40;
const LONG_PRESS_MS = 600;
const TAP_HOLD_MS = 100;  // of the machine's time: the program sees the button down for a few frames

export function isTouchDevice() {
  return navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
}

// `input` is the page's Input (input.js).
export function wireTouch(canvas, row, input) {
  let touch = null;  // {x, y, timer, long}
  const point = (e) => e.changedTouches[0];

  canvas.addEventListener('touchstart', (e) => {
    if (!input.live() || e.touches.length !== 1) return;
    e.preventDefault();
    const p = point(e);
    const start = { x: p.clientX, y: p.clientY, long: false };
    start.timer = setTimeout(() => {
      start.long = true;
      input.pointAt(start.x, start.y);
      input.setButtons(false, true);
    }, LONG_PRESS_MS);
    touch = start;
  }, { passive: false });

  canvas.addEventListener('touchend', (e) => {
    if (!touch) return;
    e.preventDefault();
    clearTimeout(touch.timer);
    const p = point(e);
    const dx = p.clientX - touch.x, dy = p.clientY - touch.y;
    const was = touch;
    touch = null;
    if (!input.live()) return;
    if (was.long) {
      input.setButtons(false, false);
    } else if (Math.abs(dx) >= SWIPE_MIN_PX && Math.abs(dx) > 2 * Math.abs(dy)) {
      // The finger pulls the page: to the left turns forward.
      input.typeKey(dx < 0 ? 'Right' : 'Left', -1);
    } else {
      input.pointAt(p.clientX, p.clientY);
      input.setButtons(true, false, TAP_HOLD_MS);
      input.setButtons(false, false);
    }
  }, { passive: false });

  canvas.addEventListener('touchcancel', () => {
    if (touch) clearTimeout(touch.timer);
    touch = null;
  });

  row.hidden = !isTouchDevice();
  for (const b of row.querySelectorAll('button')) {
    b.addEventListener('click', () => {
      input.typeKey(b.dataset.key, -1);
      b.blur();
    });
  }
}
