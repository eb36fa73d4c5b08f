// The tests' hook (window.diskmagTest), only in the test build's page: the
// machine on virtual time only, no sound output, the card's output kept for
// comparison.
const PIT_HZ = 1193182;

export function installTestHook(page) {
  const hook = {
    ready: false,
    // Runs the machine until its clock reaches `ms` milliseconds (as the
    // headless scripts count them) and draws the picture if it changed.
    advanceTo(ms) {
      const m = page.machine;
      page.runTo(m.ticksForMs(ms));
      page.afterRun();
      return m.now();
    },
    advance(ms) {
      return this.advanceTo(page.machine.now() * 1000 / PIT_HZ + ms);
    },
    nowTicks: () => page.machine.now(),
    mouse: () => page.machine.mouse(),
    // The canvas's pixels as RGB, base64.
    canvasRgb() {
      const canvas = page.canvas;
      const data = page.context2d.getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
      return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
    },
    // The card's output so far, the first `frames` stereo frames, base64 of
    // 16-bit little-endian samples.
    audio(frames) {
      const recording = page.recording;
      const all = new Int16Array(frames * 2);
      let at = 0;
      for (const c of recording.chunks) {
        if (at >= all.length) break;
        const part = c.subarray(0, Math.min(c.length, all.length - at));
        all.set(part, at);
        at += part.length;
      }
      const bytes = new Uint8Array(all.buffer, 0, at * 2);
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      return { rate: recording.rate, frames: at / 2, data: btoa(text) };
    },
  };
  window.diskmagTest = hook;
  page.startFirstIssue().then(() => { hook.ready = true; });
}
