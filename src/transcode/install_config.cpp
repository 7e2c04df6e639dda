/*
 * Supplies the addresses of the shipped configuration and leaves the network limits and the clock
 * at their defaults.
 */
#include "transcode/install_config.h"

namespace hmr::transcode {

InstallConfig InstallConfig::production() {
  InstallConfig config;
  config.release_feed_url = "https://api.github.com/repos/BtbN/FFmpeg-Builds/releases/latest";
  config.fallback_archive_url =
      "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/"
      "ffmpeg-master-latest-linux64-lgpl.tar.xz";
  // Taken from the same release path as the fallback archive; change both together.
  config.fallback_checksums_url =
      "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/checksums.sha256";
  return config;
}

}  // namespace hmr::transcode
