#include "app/startup.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/command_table.h"
#include "app/descriptor_limit.h"
#include "app/first_picture.h"
#include "app/instance_mode.h"
#include "app/second_launch.h"
#include "app/settings_file.h"
#include "app/splash_sequence.h"
#include "base/allocator.h"
#include "base/app_dirs.h"
#include "base/paths.h"
#include "commands/blocking_pool.h"
#include "config/app_context.h"
#include "host/gtk_host.h"
#include "host/media_server.h"
#include "host/render_policy.h"
#include "host/startup_trace.h"
#include "transcode/conversion_shutdown.h"
#include "transcode/converted_cache.h"

namespace hmr::app {
namespace {

std::vector<std::string> arguments;

constexpr const char* kAutomationSwitch = "--automation";

// Builds the application context on a thread with an 8 MiB stack and waits.
host::AppContext build_context_on_big_stack(std::span<const host::PageAsset> assets) {
  struct Job {
    std::span<const host::PageAsset> assets;
    std::optional<host::AppContext> context;
  } job{assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->context = build_generated_context(j->assets);
        } catch (...) {
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::fflush(stderr);
    _exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    std::fflush(stderr);
    _exit(101);
  }
  return std::move(*job.context);
}

// Every "qv" URL of the page is served by the loopback media server; the
// page learns its base URL from the main window's init script. Ends the
// process when the server cannot start.
std::string start_media_server() {
  auto* media_server = new host::MediaServer();  // lives until the process ends
  Result<std::string> media_base = media_server->start();
  if (!media_base) {
    std::fprintf(stderr, "unable to run the application: media server: %s\n",
                 media_base.error().c_str());
    std::fflush(stderr);
    _exit(101);
  }
  return std::move(media_base).value();
}

}  // namespace

std::vector<std::string> startup_paths() {
  if (arguments.empty()) return {};
  return base::absolutise_arguments({arguments.begin() + 1, arguments.end()},
                                    base::current_directory());
}

void run(int argc, char** argv, std::span<const host::PageAsset> assets) {
  host::trace_startup("main");
  base::use_one_allocator_arena();
  const host::GlRenderer renderer = host::detect_gl_renderer();
  host::configure_engine_for(renderer);
  // Before anything opens descriptors; the media server sizes itself by it.
  raise_descriptor_limit();
  arguments.assign(argv, argv + argc);
  json settings = load_settings();
  InstanceMode mode = decide_instance_mode(has_new_instance_switch(arguments), settings);
  bool automation = std::find(arguments.begin(), arguments.end(), kAutomationSwitch) !=
                    arguments.end();

  host::AppBuilder builder;
  if (!mode.multi_instance) builder.single_instance(&on_second_instance);
  if (auto dir = base::roaming_app_dir()) builder.window_state(*dir, ".window-state.json", {"splash"});
  // Only the running instance: a launch that hands its paths over starts no
  // server, sweeps nothing and shows nothing.
  builder.on_start([settings](std::optional<host::Size> main_window_size) {
    std::string media_base = start_media_server();
    std::optional<FirstPicture> first_picture = prepare_first_picture(settings, main_window_size);
    // Partial files of earlier runs whose process is gone, cleared off the
    // main thread.
    commands::run_blocking([] { transcode::sweep_converted_cache(); });
    return "window.__HMR_MEDIA_BASE = " + base::dump_compact(json(media_base)) + ";" +
           first_picture_script(first_picture);
  });
  builder.setup([settings = std::move(settings), show = mode.show_splash](commands::HostHandle host) {
    setup_app(std::move(host), settings, show);
  });
  builder.commands([](commands::CommandCall& call) { return invoke_handler(call); });
  builder.automation(automation);
  builder.gl_renderer(renderer);
  // Nothing of a conversion outlives the program: its FFmpeg is stopped and
  // its partial file deleted before the process leaves.
  builder.on_exit([] { transcode::stop_running_conversions(); });
  builder.run(build_context_on_big_stack(assets), argc, argv);
}

}  // namespace hmr::app
