// The text of a failure, whatever was thrown: the host rejects with plain strings, the engine
// and the page's own code with Error objects.

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
