// The page's entry (index.html).
import { startPage } from './page.js';

startPage(null);
