// The decoding worker's life once it is sandboxed: requests one after another
// from its socket, each under a fresh CPU budget, until the program closes the
// socket. Runs in the worker process only, on its one thread.
#pragma once

namespace hmr::media::decoding {

struct WorkerSettings {
  // Every job's CPU time (a header batch's together)...
  unsigned cpu_seconds_per_job = 5;
  // ...and on top, once its memory is granted, this for a picture of the
  // decode limit, in proportion below it (decode_cpu_seconds).
  unsigned decode_cpu_seconds = 40;
};

class ProgressPage;

// Serves `socket` until it closes (0) or carries something that is not the
// protocol (2): the program's end is gone or not ours, so the worker ends.
// `progress` gets the id of each job before it starts.
int serve_requests(int socket, const WorkerSettings& settings, ProgressPage& progress);

}  // namespace hmr::media::decoding
