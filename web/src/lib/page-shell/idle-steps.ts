// Runs a few small jobs one after another once the page has painted, one job per timer task, so
// that none of them holds up the first picture or an answer to input for long. The engine here
// has no idle callback; a frame and then a pause stand for "the page has settled".

/** Pause after the first frame before the first job, and between two jobs. */
export const idleStartMs = 300;
export const idleStepMs = 30;

/** Starts the jobs; the returned function stops those not yet run. */
export function runWhenIdle(steps: (() => void)[]): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let next = 0;
  const runNext = () => {
    timer = undefined;
    if (next >= steps.length) return;
    steps[next++]();
    if (next < steps.length) timer = setTimeout(runNext, idleStepMs);
  };
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(runNext, idleStartMs);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    next = steps.length;
  };
}
