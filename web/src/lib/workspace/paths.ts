// Path identity and the pieces of a path the page needs. The page never touches the file system;
// it only splits the path texts it got from the host.
//
// Linux file systems are case-sensitive, so a file's identity is its exact path: lower-casing
// would merge Photo.png and photo.png into one item and make folder stepping land on the item it
// started from. This helper is the one place that rule lives; every map of items or folder lists
// is keyed through it.

/** The page's identity of a file: the exact path. */
export function pathKey(path: string): string {
  return path;
}

/** "/" is the only separator; a backslash is an ordinary file-name character here. */
const separator = '/';

/** The text after the last separator (the whole path when it has none). */
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf(separator) + 1);
}

/** The text before the last separator (the empty text when there is none). */
export function parentFolder(path: string): string {
  const at = path.lastIndexOf(separator);
  return at < 0 ? '' : path.slice(0, at);
}

/** Lower-case extension after the last dot of the name, unless that dot starts the name. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** The texts of a host answer that should be a list of paths; anything else counts as none. */
export function pathList(answer: unknown): string[] {
  return Array.isArray(answer) ? answer.filter((entry) => typeof entry === 'string') : [];
}
