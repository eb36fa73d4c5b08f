// The audio output: an AudioWorklet (sound_worklet.js), or a
// ScriptProcessor where the browser offers no worklet (a page served over
// plain HTTP from another host). Both play the card's output through a
// CardQueue.
import { CardQueue } from './card_queue.js';
import { figures } from './figures.js';

function report(out, r) {
  out.shortQuanta = r.shortQuanta;
  figures.audioFramesPlayed = r.played;
  figures.audioNonSilentFrames = r.nonSilent;
  figures.audioShortQuanta = r.shortQuanta;
}

// Resolves to {context, node (what plays, for a recording to listen to),
// push(samples, rate), suspendedForHiding, shortQuanta (render quanta the
// queue could not fill)}, or null where the
// browser has no audio output.
export async function openAudio() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return null;
  let context;
  try {
    context = new Context({ sampleRate: 44100, latencyHint: 'interactive' });
  } catch (e) {
    context = new Context();
  }
  const out = { context, node: null, push: null, suspendedForHiding: false, shortQuanta: 0 };
  if (context.audioWorklet && window.isSecureContext) {
    await context.audioWorklet.addModule(new URL('sound_worklet.js', import.meta.url));
    const node = new AudioWorkletNode(context, 'card-output', { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = (e) => report(out, e.data);
    node.connect(context.destination);
    out.node = node;
    out.push = (samples, rate) => node.port.postMessage({ samples: new Int16Array(samples), rate });
    figures.audioKind = 'worklet';
  } else {
    const queue = new CardQueue(context.sampleRate);
    const node = context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = (e) => {
      queue.fill(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
      report(out, queue.report());
    };
    node.connect(context.destination);
    out.node = node;
    out.push = (samples, rate) => queue.push(samples, rate);
    figures.audioKind = 'script-processor';
  }
  return out;
}
