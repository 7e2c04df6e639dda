// The page renders in the client only; there is no server.
export const ssr = false;
export const prerender = false;
