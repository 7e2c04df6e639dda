// Lengths and still pictures of audio and video files, learned by the engine itself: the back
// end never decodes video. Each grab opens the file in a detached media element of its own,
// reads its metadata and, for a video, draws one picture a little way in. At most two grabs run
// at once, so a folder of videos does not start a decoder per tile, and every result (a failure
// too) is kept for the life of the page. Page thread only.

export interface FrameGrab {
  /** A JPEG data URL; null for audio and for a video without a readable picture. */
  frame: string | null;
  /** The intrinsic picture size; 0 for audio and when the element reports none. */
  width: number;
  height: number;
  /** Seconds exactly as the element reports them; may be not finite. */
  duration: number;
}

export const maxRunningGrabs = 2;
export const grabTimeoutMs = 15_000;
export const frameQuality = 0.8;

const results = new Map<string, Promise<FrameGrab | null>>();
const waiting: (() => void)[] = [];
let running = 0;

/** Where a video is sampled: 1 s in, or halfway through a shorter one. */
export function seekPosition(duration: number): number {
  const position = Math.min(1, duration / 2);
  return position > 0 ? position : 0.001;
}

/** Size of the drawn picture: at most `size` on the longer side, never enlarged. */
export function frameSize(width: number, height: number, size: number) {
  const scale = Math.min(1, size / Math.max(width, height));
  // At least one pixel: a zero-sized canvas encodes as "data:,", which is no picture.
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

function drawFrame(video: HTMLVideoElement, size: number): string | null {
  const { width, height } = frameSize(video.videoWidth, video.videoHeight, size);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  try {
    canvas.getContext('2d')?.drawImage(video, 0, 0, width, height);
    return canvas.toDataURL('image/jpeg', frameQuality);
  } catch {
    return null; // a picture that cannot be read back
  }
}

/** One grab; resolves exactly once, whatever the element does afterwards. */
function grabOnce(url: string, size: number): Promise<FrameGrab | null> {
  return new Promise((resolve) => {
    const media = document.createElement(size !== 0 ? 'video' : 'audio') as HTMLVideoElement;
    media.crossOrigin = 'anonymous';
    media.muted = true;
    media.preload = 'metadata';

    const handlers: Record<string, () => void> = {
      error: () => finish(null),
      loadedmetadata: () => {
        if (size === 0) finish({ frame: null, width: 0, height: 0, duration: media.duration });
        else media.currentTime = seekPosition(media.duration);
      },
      seeked: () => {
        const width = media.videoWidth;
        const height = media.videoHeight;
        const frame = width !== 0 && height !== 0 ? drawFrame(media, size) : null;
        finish({ frame, width, height, duration: media.duration });
      },
    };
    let settled = false;
    const timer = setTimeout(() => finish(null), grabTimeoutMs);

    function finish(result: FrameGrab | null) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      for (const [name, handler] of Object.entries(handlers)) {
        media.removeEventListener(name, handler);
      }
      // Lets go of the file and its decoder at once instead of when the element is collected.
      media.removeAttribute('src');
      media.load();
      resolve(result);
    }

    for (const [name, handler] of Object.entries(handlers)) media.addEventListener(name, handler);
    media.src = url;
  });
}

function startNext(): void {
  if (running < maxRunningGrabs) waiting.shift()?.();
}

/**
 * Length, picture size and (for a non-zero `size`) a still picture of the media file at `url`.
 * `size` 0 reads an audio file's length only. Never rejects: a failure gives null. Calls with
 * the same URL and size share one promise.
 */
export function grabMediaFrame(url: string, size: number): Promise<FrameGrab | null> {
  const key = `${url}|${size}`;
  const known = results.get(key);
  if (known) return known;
  const result = new Promise<FrameGrab | null>((resolve) => {
    waiting.push(() => {
      running += 1;
      grabOnce(url, size)
        .catch(() => null)
        .then((grab) => {
          running -= 1;
          resolve(grab);
          startNext();
        });
    });
  });
  results.set(key, result);
  startNext();
  return result;
}

/** Test hook: no results, nothing running or waiting. */
export function resetFrameGrabberForTests(): void {
  results.clear();
  waiting.length = 0;
  running = 0;
}
