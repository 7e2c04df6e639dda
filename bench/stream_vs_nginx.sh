#!/bin/bash
# Streaming throughput of the media server against nginx serving the same
# file on loopback, both measured by the same client (build/bench/stream).
#   bench/stream_vs_nginx.sh [BUILD_DIR] [FILE]
# FILE defaults to a 1 GB file of random bytes, made once in the temp folder.
# Needs nginx (Debian: nginx-light).
set -euo pipefail
build="${1:-build}"
file="${2:-${TMPDIR:-/tmp}/hmr-stream-1g.mp4}"
if [ ! -f "$file" ]; then
  head -c 1000000000 /dev/urandom > "$file"
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
work="$(mktemp -d)"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  types { video/mp4 mp4; }
  server {
    listen 127.0.0.1:$port;
    root $(dirname "$file");
    location / { }
  }
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

echo "== nginx"
"$build/bench/stream" "$file" --url "http://127.0.0.1:$port/$(basename "$file")"
echo "== media server"
"$build/bench/stream" "$file"
