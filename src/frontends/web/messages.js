// The page's messages: one line over the top of the stage, as text only
// (nothing from a file name, a fragment or an issue becomes HTML), fading
// after a few seconds so that the picture stays whole.
import { figures } from './figures.js';

const SHOWN_MS = 5000;
const FADE_MS = 600;  // page.css's transition on #message
let fadeTimer = null;
let hideTimer = null;

function box() { return document.getElementById('message'); }

// Shows `text`; with `withBundledLink`, a link back to the page's own
// issue; with `stays`, until the next message (nothing else on the page
// would say it).
export function say(text, withBundledLink, stays) {
  figures.messages.push(text);
  const b = box();
  b.textContent = text;
  if (withBundledLink) {
    b.appendChild(document.createTextNode(' '));
    const link = document.createElement('a');
    link.href = location.pathname;
    link.textContent = 'Open the bundled issue';
    b.appendChild(link);
  }
  clearTimeout(fadeTimer);
  clearTimeout(hideTimer);
  b.classList.remove('fading');
  b.hidden = false;
  if (stays) return;
  fadeTimer = setTimeout(() => {
    b.classList.add('fading');
    hideTimer = setTimeout(hideMessage, FADE_MS);
  }, SHOWN_MS);
}

export function hideMessage() {
  clearTimeout(fadeTimer);
  clearTimeout(hideTimer);
  const b = box();
  b.hidden = true;
  b.classList.remove('fading');
}
