import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

const outDir = process.env.HMR_WEB_OUT ?? 'build';

/** @type {import('@sveltejs/kit').Config} */
export default {
  preprocess: vitePreprocess(),
  kit: {
    // One route, rendered in the client only; index.html is the fallback page.
    adapter: adapter({ pages: outDir, assets: outDir, fallback: 'index.html', strict: false }),
    router: { type: 'pathname' },
    output: { bundleStrategy: 'single' },
  },
};
