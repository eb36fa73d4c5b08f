// Real time: how far the machine runs at each animation frame. While the
// audio output plays, the pacing clock in the wasm (AvClock) decides how
// far the machine runs ahead of the audio clock: the output's period, the
// cost of a picture, an allowance for late animation frames, and more while
// the output runs short. Without audio output the machine follows
// performance.now().
import { figures } from './figures.js';

const PIT_HZ = 1193182;
// The machine runs a frame of the 400-line modes (449 lines of 31.469 kHz)
// at a time.
export const FRAME_MS = 1000 * 449 / 31469;
// The render quantum: the least an audio output takes at once.
const RENDER_QUANTUM = 128;
// Longer than this behind (a hidden tab), the clock gives up catching up.
const MAX_STEP_S = 0.25;

export class Pacer {
  // `runTo(ticks)` lets the machine run until its clock reaches ticks;
  // `canRun()` is true while the machine waits for the page.
  constructor(runTo, canRun) {
    this.runTo = runTo;
    this.canRun = canRun;
    this.byAudio = null;  // {virtualStart, audioStart}
    this.byWall = null;   // {virtualStart, realStart, source}
  }

  // A new run starts from its own clock.
  reset() {
    this.byAudio = null;
    this.byWall = null;
  }

  // Runs the machine `m` up to now; `audio` is the output (or null).
  step(m, audio) {
    if (audio && audio.context.state === 'running') this.paceByAudio(m, audio);
    else this.paceByWallClock(m);
  }

  // After a picture was drawn: its cost, for the pacing clock.
  presented(m, ms) {
    if (this.byAudio) m.clockPresented(ms);
  }

  // A frame at a time while the pacing clock lets it: the machine's sound
  // ahead of the audio clock is what the output has still to play.
  paceByAudio(m, audio) {
    const context = audio.context;
    const audioS = context.currentTime;
    const rate = context.sampleRate;
    if (!this.byAudio) {
      // The output takes at least a render quantum at once, and as much as
      // its reported base latency (the browser's own buffer).
      const period = Math.max(RENDER_QUANTUM, Math.round((context.baseLatency || 0) * rate));
      m.clockStart(FRAME_MS, rate, period);
      this.byAudio = { virtualStart: m.now(), audioStart: audioS };
      this.byWall = null;
    }
    const pace = this.byAudio;
    const frameTicks = m.ticksForMs(FRAME_MS);
    for (let ran = 0; ; ran++) {
      const virtualMs = (m.now() - pace.virtualStart) / PIT_HZ * 1000;
      let aheadMs = virtualMs - (audioS - pace.audioStart) * 1000;
      if (aheadMs < -MAX_STEP_S * 1000) {
        // Far behind (the page was stopped): the lag is dropped, not caught up.
        pace.audioStart = audioS - virtualMs / 1000;
        aheadMs = 0;
      }
      figures.aheadMs = aheadMs;
      const wait = m.clockWaitMs(performance.now(), virtualMs, aheadMs * rate / 1000, audioS * rate, audio.shortQuanta);
      if (wait > 0 || ran * FRAME_MS >= MAX_STEP_S * 1000 || !this.canRun()) break;
      this.runTo(m.now() + frameTicks);
    }
    figures.leadMs = m.clockLeadMs();
    const notice = m.clockNotice();
    if (notice) console.log(notice.trim());
  }

  paceByWallClock(m) {
    this.byAudio = null;
    const realS = performance.now() / 1000;
    const now = m.now();
    if (!this.byWall) this.byWall = { virtualStart: now, realStart: realS };
    let target = this.byWall.virtualStart + (realS - this.byWall.realStart) * PIT_HZ;
    if (target - now > MAX_STEP_S * PIT_HZ) {
      target = now + MAX_STEP_S * PIT_HZ;
      this.byWall = { virtualStart: target, realStart: realS };
    }
    if (target > now) this.runTo(Math.floor(target));
  }
}
