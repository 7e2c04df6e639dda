// Test doubles for the media elements that playback, the media controller and the frame grabber
// drive: just enough of the DOM (parents, attributes, media state, events) for the rules to run
// under Node. Tests install `fakeDocument` with `vi.hoisted` before the modules load.

export class FakeElement {
  parentNode: FakeElement | null = null;
  readonly children: FakeElement[] = [];
  private readonly attributes = new Map<string, string>();
  private readonly listeners = new Map<string, Set<(event: unknown) => void>>();

  constructor(readonly tagName: string) {}

  appendChild(child: FakeElement): FakeElement {
    child.parentNode?.removeChild(child);
    this.children.push(child);
    child.parentNode = this;
    return child;
  }

  removeChild(child: FakeElement): FakeElement {
    const index = this.children.indexOf(child);
    if (index >= 0) this.children.splice(index, 1);
    child.parentNode = null;
    return child;
  }

  getAttribute(name: string): string | null {
    return this.attributes.get(name) ?? null;
  }
  hasAttribute(name: string): boolean {
    return this.attributes.has(name);
  }
  setAttribute(name: string, value: string): void {
    this.attributes.set(name, String(value));
  }
  removeAttribute(name: string): void {
    this.attributes.delete(name);
  }

  addEventListener(name: string, listener: (event: unknown) => void): void {
    let set = this.listeners.get(name);
    if (!set) this.listeners.set(name, (set = new Set()));
    set.add(listener);
  }
  removeEventListener(name: string, listener: (event: unknown) => void): void {
    this.listeners.get(name)?.delete(listener);
  }
  listenerCount(name?: string): number {
    if (name !== undefined) return this.listeners.get(name)?.size ?? 0;
    let total = 0;
    for (const set of this.listeners.values()) total += set.size;
    return total;
  }
  dispatch(name: string): void {
    for (const listener of [...(this.listeners.get(name) ?? [])]) listener({ type: name });
  }
}

/** A media element whose loading, playing and decoding the test decides. */
export class FakeMediaElement extends FakeElement {
  paused = true;
  /** HAVE_NOTHING until the test calls `loadMetadata`; every new source starts over. */
  readyState = 0;
  currentTime = 0;
  duration = Number.NaN;
  videoWidth = 0;
  videoHeight = 0;
  muted = false;
  volume = 1;
  preload = '';
  crossOrigin: string | null = null;
  /** Calls of `load()`, `play()` and writes of `src`, in order. */
  readonly calls: string[] = [];
  /** What the next `play()` does: resolve, or reject with an error of this name. */
  playRefusal: string | null = null;
  /** The answer of `canPlayType` for each type text; "" when not listed. */
  playableTypes = new Map<string, string>();
  readonly typesAsked: string[] = [];

  get src(): string {
    return this.getAttribute('src') ?? '';
  }
  set src(value: string) {
    this.calls.push(`src=${value}`);
    this.setAttribute('src', value);
    this.readyState = 0;
  }
  /** The engine has read the file's metadata: HAVE_METADATA and "loadedmetadata". */
  loadMetadata(): void {
    this.readyState = 1;
    this.dispatch('loadedmetadata');
  }
  load(): void {
    this.calls.push('load');
    if (!this.hasAttribute('src')) {
      this.paused = true;
      this.currentTime = 0;
      this.duration = Number.NaN;
    }
  }
  play(): Promise<void> {
    this.calls.push('play');
    if (this.playRefusal !== null) {
      const error = new Error('refused');
      error.name = this.playRefusal;
      return Promise.reject(error);
    }
    this.paused = false;
    return Promise.resolve();
  }
  pause(): void {
    this.calls.push('pause');
    this.paused = true;
  }
  canPlayType(type: string): string {
    this.typesAsked.push(type);
    return this.playableTypes.get(type) ?? '';
  }
}

export class FakeCanvas extends FakeElement {
  width = 0;
  height = 0;
  /** Set to make `toDataURL` throw, as a canvas that cannot be read back does. */
  tainted = false;
  drawn: unknown[] = [];
  getContext(): { drawImage: (...args: unknown[]) => void } {
    return { drawImage: (...args: unknown[]) => this.drawn.push(args) };
  }
  toDataURL(type: string, quality: number): string {
    if (this.tainted) throw new Error('SecurityError');
    return `data:${type};w=${this.width};h=${this.height};q=${quality}`;
  }
}

/** Every element the fake document made, in order of creation. */
export const createdElements: FakeElement[] = [];

export const fakeDocument = {
  createElement(tagName: string): FakeElement {
    const element =
      tagName === 'video' || tagName === 'audio'
        ? new FakeMediaElement(tagName)
        : tagName === 'canvas'
          ? new FakeCanvas(tagName)
          : new FakeElement(tagName);
    createdElements.push(element);
    return element;
  },
};

/** A container for mounts and park places. */
export function fakeContainer(name = 'div'): HTMLElement {
  return new FakeElement(name) as unknown as HTMLElement;
}

/** Back-end events as the page's bridge delivers them; the test sends them with `emit`. */
export class FakeEvents {
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();

  readonly listen = async <T>(event: string, handler: (payload: T) => void) => {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    const listener = handler as (payload: unknown) => void;
    set.add(listener);
    return () => {
      set.delete(listener);
    };
  };

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  /** Listeners now subscribed to the event. */
  listening(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  clear(): void {
    this.handlers.clear();
  }
}

/** A pending command answer that the test settles. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

/** Makes `document` the fake one; tests call it inside `vi.hoisted`, before modules load. */
export function installFakeDocument(): void {
  (globalThis as Record<string, unknown>).document = fakeDocument;
}
