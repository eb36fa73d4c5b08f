// An issue's five files: fetched from a folder on this server, or read from
// a folder on the reader's own disk ("Open issue…").
export const ISSUE_FILES = ['Data.000', 'Data.001', 'Data.002', 'Data.003', 'Data.004'];
const DEFAULT_ISSUE = 'issue/';

// The most each file can hold, by its format: the article file fills at
// most the program's 60 000-byte text buffer, the frame picture is 17 920
// bytes, and a module is its 1084-byte header, 128 patterns of 1024 bytes
// and 31 samples of at most 131 070 bytes each.
const LARGEST_MODULE = 1084 + 128 * 1024 + 31 * 131070;
const LARGEST = {
  'Data.000': { bytes: 60000, what: 'an article file' },
  'Data.001': { bytes: LARGEST_MODULE, what: 'a tune' },
  'Data.002': { bytes: LARGEST_MODULE, what: 'a tune' },
  'Data.003': { bytes: LARGEST_MODULE, what: 'a tune' },
  'Data.004': { bytes: 17920, what: 'a frame picture' },
};

const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');

// The folder ?issue= names on this server (an empty one is no choice: it
// would read the site's root): {url, label} or {error}.
export function issueFolder(params) {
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
// server) counts as a failed fetch; the page's connect-src 'self' holds the
// same line. Resolves to {label, files: [{name, bytes}], missing: [text]}.
export async function fetchIssue(folder) {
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

// A folder from the reader's own disk, read here and never sent anywhere.
// Each issue file is the one the emulated DOS would open among the folder's
// own files (not its subfolders'), chosen by the machine's rule
// (`matchDosFile`). Resolves to {issue} or {refusal: text}; nothing is read
// before every file is found and within its format's size.
export async function readPickedFolder(fileList, matchDosFile) {
  const all = Array.from(fileList);
  const folderName = all.length && all[0].webkitRelativePath ? all[0].webkitRelativePath.split('/')[0] : 'the folder';
  const own = all.filter((f) => (f.webkitRelativePath || f.name).split('/').length <= 2);
  const names = own.map((f) => f.name);
  const chosen = ISSUE_FILES.map((wanted) => {
    const i = matchDosFile(names, wanted);
    return i === null ? null : own[i];
  });
  const missing = ISSUE_FILES.filter((n, i) => !chosen[i]);
  if (missing.length) return { refusal: '"' + folderName + '" is not an issue: it lacks ' + missing.join(', ') + '.' };
  for (let i = 0; i < ISSUE_FILES.length; i++) {
    const limit = LARGEST[ISSUE_FILES[i]];
    if (chosen[i].size > limit.bytes) {
      return { refusal: '"' + (chosen[i].webkitRelativePath || chosen[i].name) + '" is ' + grouped(chosen[i].size) +
               ' bytes, more than ' + limit.what + ' can hold (' + grouped(limit.bytes) + ' bytes).' };
    }
  }
  const files = [];
  for (let i = 0; i < ISSUE_FILES.length; i++) files.push({ name: ISSUE_FILES[i], bytes: new Uint8Array(await chosen[i].arrayBuffer()) });
  return { issue: { label: folderName, files, missing: [] }, picked: chosen.map((f) => f.webkitRelativePath || f.name) };
}
