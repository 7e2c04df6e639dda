import { describe, expect, it, vi } from 'vitest';
import { pictureLetGo } from '$lib/viewer/engine-memory';
import { releasePicture } from '$lib/viewer/release-picture';

vi.mock('$lib/viewer/engine-memory', () => ({ pictureLetGo: vi.fn() }));

// What the action touches of a picture element: its source and its events.
class FakePicture extends EventTarget {
  src = 'http://127.0.0.1:1/photo.jpg?m=1-2&w=256';
}

function picture(): HTMLImageElement {
  return new FakePicture() as unknown as HTMLImageElement;
}

describe('releasePicture', () => {
  it('gives the element another source when it leaves the page, and counts it', () => {
    const image = picture();
    const action = releasePicture(image);
    expect(image.src).toContain('photo.jpg');
    expect(pictureLetGo).not.toHaveBeenCalled();
    action.destroy();
    expect(image.src).toBe('data:,');
    expect(pictureLetGo).toHaveBeenCalledTimes(1);
  });
});
