// The audio output's processor (an AudioWorklet module of the page's own,
// so that the page's policy needs no blob: scripts): plays what the page
// posts, and reports what it played ten times a second.
import { CardQueue } from './card_queue.js';

class CardOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = new CardQueue(sampleRate);
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.queue.push(e.data.samples, e.data.rate);
  }

  process(inputs, outputs) {
    const out = outputs[0];
    this.queue.fill(out[0], out[1] || out[0]);
    this.sinceReport += out[0].length;
    if (this.sinceReport >= sampleRate / 10) {
      this.sinceReport = 0;
      this.port.postMessage(this.queue.report());
    }
    return true;
  }
}

registerProcessor('card-output', CardOutput);
