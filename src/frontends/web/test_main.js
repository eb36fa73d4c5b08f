// The test build's entry: index.html?test runs the page under the tests'
// hook; without ?test it is the page as built.
import { startPage } from './page.js';
import { installTestHook } from './test_hook.js';

startPage(new URLSearchParams(location.search).has('test') ? installTestHook : null);
