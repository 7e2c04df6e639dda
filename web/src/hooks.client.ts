import type { HandleClientError } from '@sveltejs/kit';

// Errors that escape a route are written to the console; the error page shows them.
export const handleError: HandleClientError = ({ error }) => {
  console.error(error);
};
