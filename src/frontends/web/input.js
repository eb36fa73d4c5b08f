// The reader's keys and mouse as the machine's input. A key goes into the
// BIOS keyboard buffer at once, so a key pressed and released between two
// polls is still read. A mouse button that went down stays down for the
// machine until it has run at least a frame, so that a press and release
// quicker than a frame (a touchpad tap) still reach the program as a click.
import { figures } from './figures.js';

const NAMED_KEYS = {
  Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Escape', Space: 'Space', Backspace: 'Backspace', Tab: 'Tab',
  ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home', End: 'End',
  PageUp: 'PageUp', PageDown: 'PageDown', Insert: 'Insert', Delete: 'Delete',
};
// The keypad with NumLock off is the cursor block.
const KEYPAD_GREY = {
  Numpad7: 'Home', Numpad8: 'Up', Numpad9: 'PageUp', Numpad4: 'Left', Numpad6: 'Right',
  Numpad1: 'End', Numpad2: 'Down', Numpad3: 'PageDown', Numpad0: 'Insert', NumpadDecimal: 'Delete',
};

// A browser key as a name of the shared key table and the character it
// types (-1: the table's own); null for a key the page leaves alone.
function biosKey(e) {
  const code = e.code;
  const typed = e.key.length === 1 && e.key.charCodeAt(0) < 128 ? e.key.charCodeAt(0) : -1;
  if (/^Key[A-Z]$/.test(code)) {
    let ch = typed;
    if (e.ctrlKey) ch = code.charCodeAt(3) & 0x1F;
    if (e.altKey) ch = 0;
    return [code.slice(3), ch];
  }
  if (/^Digit[0-9]$/.test(code)) return [code.slice(5), e.altKey ? 0 : typed];
  if (/^F([1-9]|10)$/.test(code) && code !== 'F5') return [code, -1];  // F5, F11, F12 stay the browser's
  if (code in KEYPAD_GREY) {
    if (/^[0-9]$/.test(e.key)) return ['KP' + e.key, -1];
    if (e.key === '.' || e.key === ',') return ['Delete', e.key.charCodeAt(0)];
    return [KEYPAD_GREY[code], -1];
  }
  if (code in NAMED_KEYS) return [NAMED_KEYS[code], -1];
  return null;
}

// `live()` is the running machine (a Machine of machine.js) or null.
export class Input {
  constructor(canvas, live, frameMs) {
    this.canvas = canvas;
    this.live = live;
    this.frameMs = frameMs;
    this.held = [false, false];      // left, right as the reader holds them
    this.shown = [false, false];     // as the machine sees them
    this.upNoEarlier = [0, 0];       // machine ticks before which a pressed button stays down
  }

  // Types a key by its name in the shared key table; false when it did not
  // reach a running machine.
  typeKey(name, character) {
    const m = this.live();
    if (!m || !m.key(name, character)) return false;
    figures.keysTyped++;
    return true;
  }

  onKeyDown(e) {
    if (!this.live() || e.metaKey) return;
    const key = biosKey(e);
    if (key && this.typeKey(key[0], key[1])) e.preventDefault();
  }

  pointAt(clientX, clientY) {
    const m = this.live();
    if (!m) return;
    const r = this.canvas.getBoundingClientRect();
    m.mouseMove((clientX - r.left) / r.width, (clientY - r.top) / r.height);
  }

  // The buttons the reader holds now; a button pressed is kept down for the
  // machine for at least `holdMs` of its time (a frame unless told).
  setButtons(left, right, holdMs) {
    const m = this.live();
    if (!m) return;
    const now = m.now();
    const wanted = [left, right];
    for (let b = 0; b < 2; b++) {
      if (wanted[b] && !this.shown[b]) this.upNoEarlier[b] = now + m.ticksForMs(holdMs === undefined ? this.frameMs : holdMs);
      this.held[b] = wanted[b];
    }
    figures.buttonChanges++;
    this.apply(m);
  }

  // After the machine ran: lets go of the buttons whose hold is over.
  releaseDue() {
    const m = this.live();
    if (m) this.apply(m);
  }

  apply(m) {
    const now = m.now();
    const down = [0, 1].map((b) => this.held[b] || (this.shown[b] && now < this.upNoEarlier[b]));
    if (down[0] === this.shown[0] && down[1] === this.shown[1]) return;
    this.shown = down;
    m.mouseButtons(down[0], down[1]);
  }

  onMouse(e) {
    if (!this.live()) return;
    this.pointAt(e.clientX, e.clientY);
    if (e.type !== 'mousemove') this.setButtons((e.buttons & 1) !== 0, (e.buttons & 2) !== 0);
    e.preventDefault();
  }

  // A new run: nothing held.
  reset() {
    this.held = [false, false];
    this.shown = [false, false];
    this.upNoEarlier = [0, 0];
  }

  wire(window) {
    window.addEventListener('keydown', (e) => this.onKeyDown(e));
    for (const t of ['mousemove', 'mousedown', 'mouseup']) this.canvas.addEventListener(t, (e) => this.onMouse(e));
    this.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  }
}
