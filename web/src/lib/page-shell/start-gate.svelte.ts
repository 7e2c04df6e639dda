// Until the start-up has put in the files it opens, the page leaves its bars and views out: the
// window is hidden meanwhile, and a first render of the empty page would cost the styles and
// fonts of a view that is replaced before it is ever seen. The start-up opens the gate once,
// before it reports the page ready.

export const startGate = $state({ open: false });

/** Lets the page render its bars and views; for good. */
export function openStartGate(): void {
  startGate.open = true;
}

/** Closes the gate again, for tests. */
export function closeStartGateForTests(): void {
  startGate.open = false;
}
