// The launch's side of the single-instance hand-over on GApplication.
//
// GLib never parses the command line: the application runs with the program
// path alone (so GLib's own switches, such as --gapplication-service, are
// plain arguments of the program), and a later launch carries its whole
// argument list, byte for byte, in the platform data of its D-Bus call.
//
// A later launch waits a bounded time for the running instance: one that
// does not answer (stopped, or hanging) ends the launch with 101 and a
// message instead of GLib's 25-second time-out. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hmr::host {

// How long a launch waits to learn whether an instance runs and, if one
// does, for that instance to take its arguments.
inline constexpr std::chrono::seconds kHandOverTimeout{5};

// A GtkApplication whose remote launches send `args` (the program path
// first) along with their working directory.
GtkApplication* new_handing_over_application(const std::string& id, GApplicationFlags flags,
                                             std::vector<std::string> args);

// The argument list a later launch sent; a sender that is not this program
// gives the arguments GLib delivered.
std::vector<std::string> handed_over_arguments(GApplicationCommandLine* command_line);

// Ends the process with 101 and "unable to run the application: <why>" on
// standard error unless disarmed within `timeout`. Any thread may disarm.
class HandOverDeadline {
 public:
  explicit HandOverDeadline(std::chrono::milliseconds timeout);
  ~HandOverDeadline();  // disarms
  HandOverDeadline(const HandOverDeadline&) = delete;
  HandOverDeadline& operator=(const HandOverDeadline&) = delete;

  void disarm();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace hmr::host
