// ESLint's configuration for the page scripts: the pages' own modules in webapp/ and the scripts
// that the page bridge injects (shell/core/bridge/), each with the globals of where it runs.
// Run by scripts/lint.
import js from '@eslint/js';
import globals from 'globals';

export default [
  // Written by a developer's own set-up, never committed.
  { ignores: ['webapp/supabase-config.js'] },
  js.configs.recommended,
  {
    files: ['webapp/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser } },
  },
  {
    // Classic scripts, run in a document of the top frame or of a frame: the page-world script in
    // the page's own world, the others in the bridge's isolated world (which has the same DOM
    // globals). Their placeholders become JSON data when they are embedded.
    files: ['shell/core/bridge/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, __VORN_ORIGINS__: 'readonly' },
    },
    // A parse that fails is answered as malformed, on purpose; the catch says so in a comment.
    rules: { 'no-unused-vars': ['error', { caughtErrors: 'none' }] },
  },
  {
    files: ['shell/core/bridge/page_script.js'],
    languageOptions: { globals: { __VORN_APP_ORIGIN__: 'readonly' } },
  },
];
