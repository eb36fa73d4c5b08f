// The page around the machine (index.html): fetches an issue's five files,
// runs the virtual clock against the audio clock, draws the VGA picture into
// the canvas when it changed, plays the card's output through an AudioWorklet
// (a ScriptProcessor where there is none), and turns keys and the mouse into
// the machine's input. Built into diskmag.js ahead of emscripten's loader.
//
// index.html?issue=FOLDER/ reads another issue from the same server;
// index.html#article=N&page=P opens item N of the contents at page P (and the
// fragment then follows the reader);
// index.html?test gives the tests a hook (window.diskmagTest) that runs the
// machine on virtual time only.
(function () {
  'use strict';

  const PIT_HZ = 1193182;
  const ISSUE_FILES = ['Data.000', 'Data.001', 'Data.002', 'Data.003', 'Data.004'];
  const DEFAULT_ISSUE = 'issue/';
  // While the audio output plays, the window's pacing clock (AvClock, in
  // the wasm build) decides how far the machine runs ahead of the audio
  // clock: the output's period, the cost of a picture, an allowance for late
  // animation frames, and more while the output runs short. The machine
  // runs a frame of the 400-line modes (449 lines of 31.469 kHz) at a time.
  const FRAME_MS = 1000 * 449 / 31469;
  // The render quantum: the least an audio output takes at once.
  const RENDER_QUANTUM = 128;
  // Longer than this behind (a hidden tab), the clock gives up catching up.
  const MAX_STEP_S = 0.25;
  const EXIT_STOPPED_BY_PAGE = 255;

  const params = new URLSearchParams(location.search);
  const testMode = params.has('test');

  const el = (id) => document.getElementById(id);
  const canvas = el('screen');
  const context2d = canvas.getContext('2d', { alpha: false });

  // Figures for the tests and the benchmark.
  const stats = {
    firstFrameMs: null, framesDrawn: 0, keysTyped: 0, buttonChanges: 0, audioKind: null, audioFramesPlayed: 0, audioNonSilentFrames: 0,
    console: '', exitCode: null, place: null, copiedLink: null, msMachine: 0, msPicture: 0, issue: null, missing: [], messages: [],
    running: false, pickedFiles: [], blockedByPolicy: [],
    // Sound behind picture by the page's own clock model: the lead the machine
    // runs ahead of the audio clock, and the output's reported latency.
    // aheadMs: how far the machine's clock is ahead of the audio clock now.
    audioShortQuanta: 0, leadMs: null, outputLatencyMs: null, aheadMs: null, framesWhileHidden: 0, audioState: null,
  };
  window.diskmagStats = stats;
  // What index.html's Content-Security-Policy refused.
  document.addEventListener('securitypolicyviolation', (e) => {
    stats.blockedByPolicy.push(e.effectiveDirective + ' ' + e.blockedURI);
  });

  let wake = null;            // resumes the waiting machine
  let runtimeReady = false;
  let whenRuntimeReady = [];
  let issue = null;           // {label, files: [{name, bytes}], missing: [names]}
  let firstIssue = null;      // promise of the page's own issue (null: refused)
  let pickedFirst = null;     // a folder picked before the start
  let pendingIssue = null;    // to start once the running program has ended
  let audio = null;           // {context, ring or node, ...}
  let clock = null;           // {virtualStart, realStart, source}: paced by performance.now()
  let pacer = null;           // {virtualStart, audioStart}: paced by the audio clock
  let started = false;
  let recording = null;       // test mode: the card's output, Int16 chunks

  // ---- messages ---------------------------------------------------------------

  function say(text, withBundledLink) {
    stats.messages.push(text);
    const box = el('message');
    box.textContent = text;
    if (withBundledLink) {
      box.appendChild(document.createTextNode(' '));
      const link = document.createElement('a');
      link.href = location.pathname;
      link.textContent = 'Open the bundled issue';
      box.appendChild(link);
    }
    box.hidden = false;
  }

  // What the run-time error's place means: the unit that stopped names the
  // file it was reading.
  function explainExit(code) {
    const m = /Runtime error (\d+) at ([0-9A-F]{4}):([0-9A-F]{4})/.exec(stats.console);
    if (!m) return code === 0 ? '' : 'The magazine stopped with exit code ' + code + '.';
    const unitFile = { '0002': 'the article file Data.000', '0003': 'the frame picture Data.004',
                       '0004': 'a tune (Data.001 to Data.003)' };
    const what = unitFile[m[2]] ? ' while reading ' + unitFile[m[2]] : '';
    return 'The magazine stopped with run-time error ' + Number(m[1]) + what + '.';
  }

  // ---- the issue ----------------------------------------------------------------

  // ?issue= must name a folder on this server; an empty one is no choice
  // (it would read the site's root).
  function issueFolder() {
    const asked = params.get('issue');
    if (asked === null || asked === '') return { url: new URL(DEFAULT_ISSUE, location.href), label: DEFAULT_ISSUE };
    let url;
    try {
      url = new URL(asked.endsWith('/') ? asked : asked + '/', location.href);
    } catch (e) {
      url = null;
    }
    if (!url || url.origin !== location.origin) return { error: 'The issue folder "' + asked + '" is not a folder on this server.' };
    return { url, label: asked };
  }

  // Fetches the five files; a file that cannot be fetched is left out (the
  // program then reports it as DOS would a missing file) and named. The
  // folder's origin was checked, so a redirect (which could lead to another
  // server) counts as a failed fetch; index.html's connect-src 'self' holds
  // the same line.
  async function fetchIssue(folder) {
    const results = await Promise.all(ISSUE_FILES.map(async (name) => {
      try {
        const response = await fetch(new URL(name, folder.url), { cache: 'no-cache', mode: 'same-origin', redirect: 'error' });
        if (!response.ok) return { name, problem: 'HTTP ' + response.status };
        return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
      } catch (e) {
        return { name, problem: 'not reachable' };
      }
    }));
    return {
      label: folder.label,
      files: results.filter((r) => r.bytes),
      missing: results.filter((r) => !r.bytes).map((r) => r.name + ' (' + r.problem + ')'),
    };
  }

  // Names equal but for the case of ASCII letters, as DOS compares them.
  function sameDosName(a, b) {
    const fold = (s) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
    return fold(a) === fold(b);
  }

  // Which of the picked folder's files is the issue file `name`: only files
  // in the folder itself (not in its subfolders); of names that differ only
  // in case, the exact spelling, else the first in byte order. The same rule
  // as the emulated DOS and magtool, so the page never loads another file
  // than they would.
  function pickIssueFile(fileList, name) {
    let best = null;
    for (const f of fileList) {
      const path = f.webkitRelativePath || f.name;
      if (path.split('/').length > 2 || !sameDosName(f.name, name)) continue;
      if (f.name === name) return f;
      // Matching names are ASCII, where UTF-16 order is byte order.
      if (best === null || f.name < best.name) best = f;
    }
    return best;
  }

  // A folder from the reader's own disk: read here, never sent anywhere.
  async function readPickedFolder(fileList) {
    const chosen = ISSUE_FILES.map((n) => pickIssueFile(fileList, n));
    const missing = ISSUE_FILES.filter((n, i) => !chosen[i]);
    const folderName = fileList.length && fileList[0].webkitRelativePath ? fileList[0].webkitRelativePath.split('/')[0] : 'the folder';
    if (missing.length) {
      say('"' + folderName + '" is not an issue: it lacks ' + missing.join(', ') + '. The magazine goes on with what it showed.', true);
      return null;
    }
    stats.pickedFiles = chosen.map((f) => f.webkitRelativePath || f.name);
    const files = [];
    for (let i = 0; i < ISSUE_FILES.length; i++) files.push({ name: ISSUE_FILES[i], bytes: new Uint8Array(await chosen[i].arrayBuffer()) });
    return { label: folderName, files, missing: [] };
  }

  // ---- the machine ----------------------------------------------------------------

  Module['onMachineWaits'] = (wakeUp) => { wake = wakeUp; };
  Module['onConsole'] = (text) => { stats.console += text; };
  Module['onProgramEnded'] = (code) => {
    wake = null;
    stats.running = false;
    stats.exitCode = code;
    drawIfChanged();
    if (pendingIssue) {
      // Started once this call has left the machine: the new run must not
      // begin inside the old one's stack.
      const next = pendingIssue;
      pendingIssue = null;
      queueMicrotask(() => startIssue(next));
      return;
    }
    if (code === EXIT_STOPPED_BY_PAGE) return;
    const why = explainExit(code);
    const missing = issue && issue.missing.length ? ' Missing from "' + issue.label + '": ' + issue.missing.join(', ') + '.' : '';
    if (why || missing) say(why + missing, true);
    el('again').hidden = false;
  };
  Module['onAudio'] = (samples, rate) => {
    if (recording) {
      recording.rate = rate;
      recording.chunks.push(new Int16Array(samples));
      return;
    }
    if (audio) audio.push(samples, rate);
  };
  Module['print'] = (text) => console.log(text);
  Module['printErr'] = (text) => console.warn(text);
  Module['onRuntimeInitialized'] = () => {
    runtimeReady = true;
    for (const f of whenRuntimeReady) f();
    whenRuntimeReady = [];
  };

  function afterRuntime(f) {
    if (runtimeReady) f(); else whenRuntimeReady.push(f);
  }

  // Loads the files into the machine and runs the program up to its first
  // wait. A running program is ended first.
  function startIssue(next) {
    if (stats.running) {
      pendingIssue = next;
      Module._web_stop();
      if (wake) { const w = wake; wake = null; w(); }
      return;
    }
    issue = next;
    stats.issue = next.label;
    el('message').hidden = true;
    stats.missing = next.missing;
    stats.exitCode = null;
    stats.console = '';
    el('again').hidden = true;
    if (next.missing.length) say('Missing from "' + next.label + '": ' + next.missing.join(', ') + '.', true);
    Module._web_clear_files();
    for (const f of next.files) {
      const nameBytes = Module.lengthBytesUTF8(f.name) + 1;
      const name = Module._malloc(nameBytes);
      Module.stringToUTF8(f.name, name, nameBytes);
      const at = Module._web_add_file(name, f.bytes.length);
      Module.HEAPU8.set(f.bytes, at);
      Module._free(name);
    }
    stats.running = true;
    clock = null;
    pacer = null;
    // The fragment's place is reached on virtual time inside web_run,
    // before the first picture.
    withString(location.hash.slice(1), (at) => Module._web_open(at));
    shownPlace = null;
    Module._web_run(1, 1);
    tellPlaceMessage();
    drawIfChanged();
    followReader();
  }

  // ---- the place: the fragment follows the reader -----------------------------------

  let shownPlace = null;  // {item, page} the fragment shows; item 0: the contents

  function withString(text, f) {
    const bytes = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(bytes);
    Module.stringToUTF8(text, at, bytes);
    const result = f(at);
    Module._free(at);
    return result;
  }

  // A message about the place (a link to a place that does not exist, or a
  // fragment that is not a place), shown as text only.
  function tellPlaceMessage() {
    const text = Module.UTF8ToString(Module._web_take_message());
    if (text) say('The link: ' + text + '.');
  }

  function fragmentFor(place) {
    return place.item > 0 ? '#article=' + place.item + '&page=' + place.page : '';
  }

  // Opening an article pushes a history entry (Back returns to the
  // contents), turning pages replaces it, the contents have no fragment.
  function followReader() {
    if (!stats.running) return;
    tellPlaceMessage();
    const item = Module._web_place_item();
    if (item < 0) return;  // a drive is under way
    const place = { item, page: item > 0 ? Module._web_place_page() : 0 };
    stats.place = place;
    if (shownPlace && shownPlace.item === place.item && shownPlace.page === place.page) return;
    const url = location.pathname + location.search + fragmentFor(place);
    if (shownPlace && shownPlace.item === 0 && place.item > 0) history.pushState(null, '', url);
    else history.replaceState(null, '', url);
    shownPlace = place;
  }

  // Back, Forward or an edited fragment: the magazine goes there with the
  // reader's keys.
  function onFragmentChanged() {
    if (!stats.running) return;
    const wanted = location.hash.slice(1);
    if (shownPlace && wanted === fragmentFor(shownPlace).slice(1)) return;
    if (!withString(wanted, (at) => Module._web_go(at))) tellPlaceMessage();
    shownPlace = null;
  }

  async function copyLink() {
    const link = location.href;
    try {
      await navigator.clipboard.writeText(link);
      say('Copied the link to this page: ' + link);
    } catch (e) {
      say('The link to this page: ' + link);
    }
    stats.copiedLink = link;
  }

  // Lets the machine run until its clock reaches `ticks`.
  function runTo(ticks) {
    if (!wake || !stats.running) return;
    Module._web_set_target(ticks);
    const w = wake;
    wake = null;
    w();
  }

  // ---- the picture ------------------------------------------------------------------

  function drawIfChanged() {
    if (!Module._web_render()) return false;
    const w = Module._web_picture_width(), h = Module._web_picture_height();
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const at = Module._web_picture();
    const image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, w * h * 4), w, h);
    const top = Module._web_changed_top(), bottom = Module._web_changed_bottom();
    context2d.putImageData(image, 0, 0, 0, top, w, bottom - top + 1);
    stats.framesDrawn++;
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
    return true;
  }

  // The picture at 4:3 with sharp pixels, as large as the window allows.
  function fitCanvas() {
    const box = el('stage').getBoundingClientRect();
    const scale = Math.min(box.width / 4, box.height / 3);
    canvas.style.width = Math.floor(4 * scale) + 'px';
    canvas.style.height = Math.floor(3 * scale) + 'px';
  }

  // ---- sound ------------------------------------------------------------------------

  // The queue between the card and the audio output, for the worklet and
  // for the ScriptProcessor alike: stereo frames at the card's rate, read
  // at the output's rate with linear steps between frames.
  function CardQueue(outputRate) {
    const size = 1 << 16;  // about 1.5 s at 44.1 kHz
    const left = new Float32Array(size), right = new Float32Array(size);
    let written = 0, readAt = 0, step = 1;
    let played = 0, nonSilent = 0, shortQuanta = 0;
    this.push = function (samples, rate) {
      step = rate / outputRate;
      for (let i = 0; i + 1 < samples.length; i += 2) {
        left[written & (size - 1)] = samples[i] / 32768;
        right[written & (size - 1)] = samples[i + 1] / 32768;
        written++;
      }
      if (written - readAt > size - 2) readAt = written - (size >> 1);  // far behind: drop the oldest
    };
    this.fill = function (outL, outR) {
      let short = false;
      for (let i = 0; i < outL.length; i++) {
        if (readAt + 1 >= written) {
          outL[i] = 0;
          outR[i] = 0;
          short = true;
          continue;
        }
        const k = Math.floor(readAt), frac = readAt - k;
        const a = k & (size - 1), b = (k + 1) & (size - 1);
        outL[i] = left[a] + (left[b] - left[a]) * frac;
        outR[i] = right[a] + (right[b] - right[a]) * frac;
        if (outL[i] !== 0 || outR[i] !== 0) nonSilent++;
        played++;
        readAt += step;
      }
      if (short && played > 0) shortQuanta++;  // a gap once the sound has begun
    };
    this.report = function () { return { played, nonSilent, shortQuanta }; };
  }

  function workletSource() {
    return CardQueue.toString() + `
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
      registerProcessor('card-output', CardOutput);`;
  }

  // Opens the audio output; resolves to null where the browser has none.
  async function openAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    let context;
    try {
      context = new Context({ sampleRate: 44100, latencyHint: 'interactive' });
    } catch (e) {
      context = new Context();
    }
    const out = { context, push: null, suspendedForHiding: false };
    const report = (r) => {
      stats.audioFramesPlayed = r.played;
      stats.audioNonSilentFrames = r.nonSilent;
      stats.audioShortQuanta = r.shortQuanta;
    };
    if (context.audioWorklet && window.isSecureContext) {
      const url = URL.createObjectURL(new Blob([workletSource()], { type: 'text/javascript' }));
      await context.audioWorklet.addModule(url);
      URL.revokeObjectURL(url);
      const node = new AudioWorkletNode(context, 'card-output', { numberOfInputs: 0, outputChannelCount: [2] });
      node.port.onmessage = (e) => report(e.data);
      node.connect(context.destination);
      out.push = (samples, rate) => node.port.postMessage({ samples: new Int16Array(samples), rate });
      stats.audioKind = 'worklet';
    } else {
      // Without a worklet (a page served over plain HTTP from another host).
      const queue = new CardQueue(context.sampleRate);
      const node = context.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = (e) => {
        queue.fill(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
        report(queue.report());
      };
      node.connect(context.destination);
      out.push = (samples, rate) => queue.push(samples, rate);
      stats.audioKind = 'script-processor';
    }
    return out;
  }

  // ---- real time ----------------------------------------------------------------------

  // Seconds of the real clock: the audio output's while it plays, else
  // performance.now().
  function realSeconds() {
    if (audio && audio.context.state === 'running') return { s: audio.context.currentTime, source: 'audio' };
    return { s: performance.now() / 1000, source: 'performance' };
  }

  function frame() {
    requestAnimationFrame(frame);
    if (!stats.running || !wake) return;
    // A hidden tab runs no machine (and its audio output is suspended).
    if (document.hidden || (audio && audio.suspendedForHiding)) {
      if (document.hidden) stats.framesWhileHidden++;
      return;
    }
    if (audio) {
      const c = audio.context;
      stats.outputLatencyMs = ((c.outputLatency || 0) + (c.baseLatency || 0)) * 1000;
    }
    const real = realSeconds();
    const t0 = performance.now();
    if (real.source === 'audio') paceByAudio(real.s);
    else paceByWallClock(real);
    const t1 = performance.now();
    releaseTap();
    if (drawIfChanged() && pacer) Module._web_clock_presented(performance.now() - t1);
    followReader();
    stats.msMachine += t1 - t0;
    stats.msPicture += performance.now() - t1;
  }

  // Runs the machine a frame at a time while the pacing clock lets it: its
  // sound ahead of the audio clock is what the output has still to play.
  function paceByAudio(audioS) {
    const rate = audio.context.sampleRate;
    if (!pacer) {
      // The output takes at least a render quantum at once, and as much as
      // its reported base latency (the browser's own buffer).
      const period = Math.max(RENDER_QUANTUM, Math.round((audio.context.baseLatency || 0) * rate));
      Module._web_clock_start(FRAME_MS, rate, period);
      pacer = { virtualStart: Module._web_now(), audioStart: audioS };
      clock = null;
    }
    const frameTicks = Module._web_ticks_for_ms(FRAME_MS);
    for (let ran = 0; ; ran++) {
      const virtualMs = (Module._web_now() - pacer.virtualStart) / PIT_HZ * 1000;
      let aheadMs = virtualMs - (audioS - pacer.audioStart) * 1000;
      if (aheadMs < -MAX_STEP_S * 1000) {
        // Far behind (the page was stopped): the lag is dropped, not caught up.
        pacer.audioStart = audioS - virtualMs / 1000;
        aheadMs = 0;
      }
      stats.aheadMs = aheadMs;
      const wait = Module._web_clock_wait_ms(performance.now(), virtualMs, aheadMs * rate / 1000, audioS * rate,
        stats.audioShortQuanta);
      if (wait > 0 || ran * FRAME_MS >= MAX_STEP_S * 1000 || !wake) break;
      runTo(Module._web_now() + frameTicks);
    }
    stats.leadMs = Module._web_clock_lead_ms();
    const notice = Module.UTF8ToString(Module._web_clock_notice());
    if (notice) console.log(notice.trim());
  }

  // Without audio output the machine follows performance.now().
  function paceByWallClock(real) {
    pacer = null;
    const now = Module._web_now();
    if (!clock || clock.source !== real.source) clock = { virtualStart: now, realStart: real.s, source: real.source };
    let target = clock.virtualStart + (real.s - clock.realStart) * PIT_HZ;
    if (target - now > MAX_STEP_S * PIT_HZ) {
      target = now + MAX_STEP_S * PIT_HZ;
      clock = { virtualStart: target, realStart: real.s, source: real.source };
    }
    if (target > now) runTo(Math.floor(target));
  }

  // Hidden, the page suspends its audio output: the audio clock stops where
  // the machine stopped, and when the tab is shown again the music goes on
  // from there, the machine still its lead ahead.
  document.addEventListener('visibilitychange', async () => {
    if (!audio || !started) return;
    if (document.hidden) {
      if (audio.context.state !== 'running') return;
      audio.suspendedForHiding = true;
      try { await audio.context.suspend(); } catch (e) { audio.suspendedForHiding = false; }
      stats.audioState = audio.context.state;
    } else if (audio.suspendedForHiding) {
      try { await audio.context.resume(); } catch (e) { /* the clock then follows performance.now() */ }
      audio.suspendedForHiding = false;
      stats.audioState = audio.context.state;
    }
  });

  // ---- input ----------------------------------------------------------------------------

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
  // types (-1: the table's own).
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

  function typeKey(name, character) {
    const bytes = Module.lengthBytesUTF8(name) + 1;
    const at = Module._malloc(bytes);
    Module.stringToUTF8(name, at, bytes);
    const known = Module._web_key(at, character);
    Module._free(at);
    return known === 1;
  }

  function onKeyDown(e) {
    if (!stats.running || e.metaKey) return;
    const key = biosKey(e);
    if (!key) return;
    if (!typeKey(key[0], key[1])) return;
    stats.keysTyped++;
    e.preventDefault();
  }

  function pointerAt(e) {
    const r = canvas.getBoundingClientRect();
    Module._web_mouse_move((e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height);
  }

  function onMouse(e) {
    if (!stats.running) return;
    pointerAt(e);
    if (e.type !== 'mousemove') {
      Module._web_mouse_buttons(e.buttons & 1, e.buttons & 2);
      stats.buttonChanges++;
    }
    e.preventDefault();
  }

  // ---- touch ----------------------------------------------------------------------------
  //
  // A tap is a left click where the finger is, a horizontal swipe across
  // the pages turns them (Left/Right), a long press is the right button
  // (back). The buttons under the picture give the keys a phone lacks.

  const SWIPE_MIN_PX = 40;
  const LONG_PRESS_MS = 600;
  const CLICK_HOLD_MS = 100;  // of virtual time: the program sees the button down for a few frames
  let touch = null;           // {x, y, timer, long}
  let pendingRelease = null;  // {atTicks}: the tap's button goes up then

  function touchPoint(e) {
    const t = e.changedTouches[0];
    return { clientX: t.clientX, clientY: t.clientY };
  }

  function onTouchStart(e) {
    if (!stats.running || e.touches.length !== 1) return;
    e.preventDefault();
    const p = touchPoint(e);
    touch = { x: p.clientX, y: p.clientY, long: false };
    touch.timer = setTimeout(() => {
      touch.long = true;
      pointerAt(p);
      Module._web_mouse_buttons(0, 1);
      stats.buttonChanges++;
    }, LONG_PRESS_MS);
  }

  function onTouchEnd(e) {
    if (!touch) return;
    e.preventDefault();
    clearTimeout(touch.timer);
    const p = touchPoint(e);
    const dx = p.clientX - touch.x, dy = p.clientY - touch.y;
    const was = touch;
    touch = null;
    if (!stats.running) return;
    if (was.long) {
      Module._web_mouse_buttons(0, 0);
      stats.buttonChanges++;
    } else if (Math.abs(dx) >= SWIPE_MIN_PX && Math.abs(dx) > 2 * Math.abs(dy)) {
      // The finger pulls the page: to the left turns forward.
      if (typeKey(dx < 0 ? 'Right' : 'Left', -1)) stats.keysTyped++;
    } else {
      pointerAt(p);
      Module._web_mouse_buttons(1, 0);
      stats.buttonChanges++;
      pendingRelease = { atTicks: Module._web_now() + Module._web_ticks_for_ms(CLICK_HOLD_MS) };
    }
  }

  // The tap's button goes up once the machine has run the hold's time.
  function releaseTap() {
    if (!pendingRelease || Module._web_now() < pendingRelease.atTicks) return;
    pendingRelease = null;
    Module._web_mouse_buttons(0, 0);
    stats.buttonChanges++;
  }

  function isTouchDevice() {
    return navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  }

  function wireTouch() {
    canvas.addEventListener('touchstart', onTouchStart, { passive: false });
    canvas.addEventListener('touchend', onTouchEnd, { passive: false });
    canvas.addEventListener('touchcancel', () => { if (touch) clearTimeout(touch.timer); touch = null; });
    const row = el('touchkeys');
    row.hidden = !isTouchDevice();
    for (const b of row.querySelectorAll('button')) {
      b.addEventListener('click', () => {
        if (stats.running && typeKey(b.dataset.key, -1)) stats.keysTyped++;
        b.blur();
      });
    }
    fitCanvas();
  }

  // ---- buttons --------------------------------------------------------------------------

  let shotNumber = 0;
  function saveScreenshot() {
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'diskmag-' + String(++shotNumber).padStart(3, '0') + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else el('stage').requestFullscreen();
  }

  // ---- start ------------------------------------------------------------------------------

  async function begin() {
    started = true;
    el('start').hidden = true;
    if (audio && audio.context.state !== 'running') {
      try { await audio.context.resume(); } catch (e) { /* the clock then follows performance.now() */ }
    }
    afterRuntime(() => {
      startFirstIssue();
      requestAnimationFrame(frame);
    });
  }

  // The start: the folder picked meanwhile, else the page's own issue.
  async function startFirstIssue() {
    const fetched = await firstIssue;
    if (stats.issue !== null) return;
    const first = pickedFirst || fetched;
    if (first) startIssue(first);
  }

  function wirePage() {
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', fitCanvas);
    fitCanvas();
    window.addEventListener('keydown', onKeyDown);
    for (const t of ['mousemove', 'mousedown', 'mouseup']) canvas.addEventListener(t, onMouse);
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    el('fullscreen').addEventListener('click', toggleFullScreen);
    el('screenshot').addEventListener('click', saveScreenshot);
    el('open').addEventListener('click', () => el('folder').click());
    el('folder').addEventListener('change', async (e) => {
      const picked = await readPickedFolder(e.target.files);
      e.target.value = '';
      if (!picked) return;
      el('message').hidden = true;
      if (stats.issue === null) { pickedFirst = picked; return; }  // not started yet: the start takes it
      afterRuntime(() => startIssue(picked));
    });
    el('link').addEventListener('click', copyLink);
    window.addEventListener('popstate', onFragmentChanged);
    window.addEventListener('hashchange', onFragmentChanged);
    el('again').addEventListener('click', () => { el('message').hidden = true; startIssue(issue); });
    // A clicked button gives the focus back, so that Enter and Space go to
    // the magazine rather than click it again.
    for (const b of document.querySelectorAll('#bar button')) b.addEventListener('click', () => b.blur());
  }

  // The tests' hook: virtual time only, no sound output, the card's output
  // kept for comparison.
  function testHook() {
    recording = { rate: 0, chunks: [] };
    window.diskmagTest = {
      ready: false,
      // Runs the machine until its clock reaches `ms` milliseconds (as the
      // headless scripts count them) and draws the picture if it changed.
      advanceTo(ms) {
        runTo(Module._web_ticks_for_ms(ms));
        releaseTap();
        drawIfChanged();
        followReader();
        return Module._web_now();
      },
      advance(ms) {
        return this.advanceTo(Module._web_now() * 1000 / PIT_HZ + ms);
      },
      nowTicks: () => Module._web_now(),
      mouse: () => [Module._web_mouse_x(), Module._web_mouse_y()],
      // The canvas's pixels as RGB, base64.
      canvasRgb() {
        const data = context2d.getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
        return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
      },
      // The card's output so far, the first `frames` stereo frames, base64
      // of 16-bit little-endian samples.
      audio(frames) {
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
    afterRuntime(async () => {
      await startFirstIssue();
      window.diskmagTest.ready = true;
    });
  }

  // After one visit the page and its issue open offline (sw.js). Only where
  // the browser allows it (http on this machine, https elsewhere).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(() => { /* the page works without it */ });
  }

  wirePage();
  wireTouch();
  const folder = issueFolder();
  if (folder.error) {
    say(folder.error, true);
  } else {
    firstIssue = fetchIssue(folder);
  }
  if (testMode) {
    testHook();
  } else {
    openAudio().then((a) => {
      audio = a;
      // Where the browser lets sound start without a gesture, the magazine
      // starts at once; elsewhere the reader's click starts it.
      if (audio && audio.context.state === 'running') begin();
      else el('start').hidden = false;
    }, () => { el('start').hidden = false; });
    el('start').addEventListener('click', () => { if (!started) begin(); });
  }
})();
