// The page's start-up sequence: settings first, then the subscriptions, then the files this
// process was started with (or, after the engine's web process ended, what the page showed
// then), and last the readiness report that makes the host show the window.

import { tick } from 'svelte';
import {
  engineRestart,
  invoke,
  listen,
  onDragDrop,
  type UnlistenFn,
} from '$lib/host-bridge/host';
import { handleDragDrop, openPaths } from '$lib/workspace/opening';
import { askFileInfosAhead } from '$lib/workspace/items';
import { pathList } from '$lib/workspace/paths';
import { fetchSettings } from '$lib/settings/settings.svelte';
import { translate } from '$lib/texts/translate';
import { restoreWorkspace, startReporting } from '$lib/workspace/engine-restart.svelte';
import { setStoppedFiles } from '$lib/workspace/stopped-files';
import { showMessage } from '$lib/workspace/workspace.svelte';

export interface Startup {
  /** Settles when the sequence has ended, reported ready or not. */
  done: Promise<void>;
  /** Removes the subscriptions, also those still being made. */
  stop(): void;
}

/** Runs the start-up sequence; call once, when the page is mounted. */
export function startPage(): Startup {
  let stopped = false;
  const subscriptions: UnlistenFn[] = [];
  const keep = (unlisten: UnlistenFn) => {
    if (stopped) unlisten();
    else subscriptions.push(unlisten);
  };

  async function run() {
    // Null at launch; after an end of the engine's web process, what the page showed then.
    const restart = engineRestart();
    setStoppedFiles(restart?.stopped ?? []);
    await fetchSettings();
    try {
      keep(await listen<unknown>('open-paths', (payload) => void openPaths(pathList(payload))));
      keep(await onDragDrop(handleDragDrop));
    } catch {
      // Without its listeners the page is not ready; the host shows the window by its fallback.
      return;
    }
    if (restart?.workspace) {
      restoreWorkspace(restart.workspace);
    } else {
      let startupPaths: unknown = [];
      try {
        startupPaths = await invoke<unknown>('startup_paths');
      } catch {
        // Nothing to open.
      }
      const paths = pathList(startupPaths);
      askFileInfosAhead(paths);
      void openPaths(paths);
    }
    if (restart?.restarted) showMessage(translate('Die Anzeige musste neu gestartet werden.'));
    startReporting();
    // One render tick, not an animation frame: the window is still hidden and would not paint.
    await tick();
    invoke('app_ready').catch(() => {});
  }

  return {
    done: run(),
    stop() {
      stopped = true;
      for (const unlisten of subscriptions.splice(0)) unlisten();
    },
  };
}
