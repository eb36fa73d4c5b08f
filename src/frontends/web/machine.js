// The bridge to the WebAssembly machine (diskmag.js and diskmag.wasm, the
// program on the emulated PC): loads it, passes strings and bytes across,
// and names its exports for the rest of the page.
import createMachine from './diskmag.js';

// ---- which build of the machine ------------------------------------------
// diskmag-simd.wasm (the sound card mixes with WebAssembly SIMD) where the
// browser validates a function with a SIMD instruction, diskmag.wasm
// elsewhere; index.html?wasm=scalar asks for the plain build. Both are the
// same sources, loaded by the same diskmag.js.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
  10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
export const wasmBuild = new URLSearchParams(location.search).get('wasm') !== 'scalar' &&
  typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_PROBE) ? 'simd128' : 'scalar';
function locateFile(path, prefix) {
  return prefix + (wasmBuild === 'simd128' && path === 'diskmag.wasm' ? 'diskmag-simd.wasm' : path);
}

// `hooks` are the calls the machine makes into the page (web_library.js):
// onMachineWaits(wakeUp), onConsole(text), onProgramEnded(code),
// onAudio(samples, rate).
export async function loadMachine(hooks) {
  const m = await createMachine({
    locateFile,
    onMachineWaits: hooks.onMachineWaits,
    onConsole: hooks.onConsole,
    onProgramEnded: hooks.onProgramEnded,
    onAudio: hooks.onAudio,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });
  return new Machine(m);
}

class Machine {
  constructor(m) {
    this.m = m;
  }

  // Calls f with `text` as a NUL-terminated UTF-8 string in the machine's
  // memory, freed afterwards; returns what f returns.
  withString(text, f) {
    const m = this.m;
    const bytes = m.lengthBytesUTF8(text) + 1;
    const at = m._malloc(bytes);
    try {
      m.stringToUTF8(text, at, bytes);
      return f(at);
    } finally {
      m._free(at);
    }
  }

  string(at) { return this.m.UTF8ToString(at); }

  // The issue's files for the next run: [{name, bytes}].
  setFiles(files) {
    this.m._web_clear_files();
    for (const f of files) {
      const at = this.withString(f.name, (name) => this.m._web_add_file(name, f.bytes.length));
      this.m.HEAPU8.set(f.bytes, at);
    }
  }

  // What magtool's check finds wrong with the files set, one line a
  // problem naming its file; missing files are not among them.
  damagedFiles() { return this.string(this.m._web_damaged_files()).split('\n').filter((line) => line !== ''); }

  // Which of `names` (the files of one folder) the emulated DOS opens for
  // `wanted`, by its own rule; null when none.
  matchDosFile(names, wanted) {
    const index = this.withString(names.join('\n'), (list) => this.withString(wanted, (w) => this.m._web_match_dos_file(list, w)));
    return index < 0 ? null : index;
  }

  run() { this.m._web_run(1, 1); }
  stop() { this.m._web_stop(); }
  open(fragment) { return this.withString(fragment, (at) => this.m._web_open(at)); }
  go(fragment) { return this.withString(fragment, (at) => this.m._web_go(at)); }
  takeMessage() { return this.string(this.m._web_take_message()); }
  placeItem() { return this.m._web_place_item(); }
  placePage() { return this.m._web_place_page(); }
  // The first line of the contents menu as the program read it: the
  // issue's name ("" before the program has read its article file).
  issueTitle() { return this.string(this.m._web_issue_title()); }

  now() { return this.m._web_now(); }
  ticksForMs(ms) { return this.m._web_ticks_for_ms(ms); }
  setTarget(ticks) { this.m._web_set_target(ticks); }

  // Types a key of the shared key table; false for a name it does not know.
  key(name, character) { return this.withString(name, (at) => this.m._web_key(at, character)) === 1; }
  mouseMove(fx, fy) { this.m._web_mouse_move(fx, fy); }
  mouseButtons(left, right) { this.m._web_mouse_buttons(left ? 1 : 0, right ? 1 : 0); }
  mouse() { return [this.m._web_mouse_x(), this.m._web_mouse_y()]; }

  clockStart(frameMs, rate, period) { this.m._web_clock_start(frameMs, rate, period); }
  clockWaitMs(nowMs, virtualMs, aheadFrames, audioFrames, shortQuanta) {
    return this.m._web_clock_wait_ms(nowMs, virtualMs, aheadFrames, audioFrames, shortQuanta);
  }
  clockPresented(ms) { this.m._web_clock_presented(ms); }
  clockLeadMs() { return this.m._web_clock_lead_ms(); }
  clockNotice() { return this.string(this.m._web_clock_notice()); }

  // The picture as it is now, when it changed since the last call:
  // {width, height, rgba, top, bottom} (rows top..bottom changed), else null.
  render() {
    const m = this.m;
    if (!m._web_render()) return null;
    const width = m._web_picture_width(), height = m._web_picture_height();
    return {
      width, height,
      rgba: new Uint8ClampedArray(m.HEAPU8.buffer, m._web_picture(), width * height * 4),
      top: m._web_changed_top(), bottom: m._web_changed_bottom(),
    };
  }
}
