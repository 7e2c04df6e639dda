import type { HandleClientError } from '@sveltejs/kit';
import { askEarly } from '$lib/page-shell/startup';

// The start-up's first requests go out while the framework is still starting.
askEarly();

// Errors that escape a route are written to the console; the error page shows them.
export const handleError: HandleClientError = ({ error }) => {
  console.error(error);
};
