import { describe, expect, it } from 'vitest';
import { releasePicture } from '$lib/viewer/release-picture';

// What the action touches of a picture element: its source and its events.
class FakePicture extends EventTarget {
  src = 'http://127.0.0.1:1/photo.jpg?m=1-2&w=256';
}

function picture(): HTMLImageElement {
  return new FakePicture() as unknown as HTMLImageElement;
}

describe('releasePicture', () => {
  it('gives the element another source when it leaves the page', () => {
    const image = picture();
    const action = releasePicture(image);
    expect(image.src).toContain('photo.jpg');
    action.destroy();
    expect(image.src).toBe('data:,');
  });
});
