// The page's start-up sequence: settings first, then the subscriptions, then the files this
// process was started with (or, after the engine's web process ended, what the page showed
// then), and last the readiness report that makes the host show the window. The settings, the
// start-up paths and their information are asked for at once, all answered while the page
// starts.

import { tick } from 'svelte';
import {
  engineRestart,
  invoke,
  listen,
  onDragDrop,
  type UnlistenFn,
} from '$lib/host-bridge/host';
import { handleDragDrop, openPaths } from '$lib/workspace/opening';
import { answerAheadSettled, askFileInfosAhead } from '$lib/workspace/items';
import { pathList } from '$lib/workspace/paths';
import { fetchSettings } from '$lib/settings/settings.svelte';
import { translate } from '$lib/texts/translate';
import { restoreWorkspace, startReporting } from '$lib/workspace/engine-restart.svelte';
import { setStoppedFiles } from '$lib/workspace/stopped-files';
import { showMessage } from '$lib/workspace/workspace.svelte';
import { openStartGate } from '$lib/page-shell/start-gate.svelte';

/** The longest the start waits for the files it opens before it shows the page as it is. */
export const startGateWaitMs = 1000;

export interface Startup {
  /** Settles when the sequence has ended, reported ready or not. */
  done: Promise<void>;
  /** Removes the subscriptions, also those still being made. */
  stop(): void;
}

/** The paths the program was started with; their file information is asked for at once. */
async function askStartupPaths(): Promise<string[]> {
  let answer: unknown = [];
  try {
    answer = await invoke<unknown>('startup_paths');
  } catch {
    // Nothing to open.
  }
  const paths = pathList(answer);
  askFileInfosAhead(paths);
  return paths;
}

// The start-up's first requests, when `askEarly` sent them before the page was mounted.
let early: { settings: Promise<unknown>; paths: Promise<string[]> } | undefined;

function firstRequests(): { settings: Promise<unknown>; paths: Promise<string[]> } {
  const settings = invoke<unknown>('settings_get');
  settings.catch(() => {});
  // After an end of the engine's web process the page restores its workspace instead.
  const paths = engineRestart()?.workspace ? Promise.resolve([]) : askStartupPaths();
  return { settings, paths };
}

/**
 * Sends the start-up's first requests (the settings, the start-up paths and their file
 * information) as soon as the page's script runs: they are answered while the framework starts
 * and mounts the page, and the start-up sequence takes the answers.
 */
export function askEarly(): void {
  early ??= firstRequests();
}

/**
 * Runs the start-up sequence; call once, when the page is mounted. It opens the start gate once
 * the files the page starts with are in the workspace, with their information when that was
 * asked for ahead (or once the sequence ended without them), before the readiness report.
 */
export function startPage(): Startup {
  let stopped = false;
  const subscriptions: UnlistenFn[] = [];
  const keep = (unlisten: UnlistenFn) => {
    if (stopped) unlisten();
    else subscriptions.push(unlisten);
  };

  async function run() {
    try {
      await startUp();
    } finally {
      openStartGate();
    }
    // One render tick, not an animation frame: the window is still hidden and would not paint.
    if (listening) {
      await tick();
      invoke('app_ready').catch(() => {});
    }
  }

  let listening = false;
  async function startUp() {
    // Null at launch; after an end of the engine's web process, what the page showed then.
    const restart = engineRestart();
    setStoppedFiles(restart?.stopped ?? []);
    // The first requests, sent when the script ran, or now.
    const first = early ?? firstRequests();
    early = undefined;
    await fetchSettings(first.settings);
    try {
      keep(await listen<unknown>('open-paths', (payload) => void openPaths(pathList(payload))));
      keep(await onDragDrop(handleDragDrop));
      listening = true;
    } catch {
      // Without its listeners the page is not ready; the host shows the window by its fallback.
      return;
    }
    if (restart?.workspace) {
      restoreWorkspace(restart.workspace);
    } else {
      // The views come in once the opened items carry their information (or the opening ended),
      // or after startGateWaitMs: a folder on a slow disk keeps the window hidden no longer.
      const opening = openPaths(await first.paths);
      let waited: ReturnType<typeof setTimeout> | undefined;
      const longest = new Promise<void>((resolve) => (waited = setTimeout(resolve, startGateWaitMs)));
      await Promise.race([opening, answerAheadSettled(), longest]);
      clearTimeout(waited);
    }
    if (restart?.restarted) showMessage(translate('Die Anzeige musste neu gestartet werden.'));
    startReporting();
  }

  return {
    done: run(),
    stop() {
      stopped = true;
      for (const unlisten of subscriptions.splice(0)) unlisten();
    },
  };
}
