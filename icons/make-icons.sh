#!/bin/bash
# Renders the application icons from the logo drawings. The output is committed, so the build never
# needs this script; run it again after changing logo.svg or logo-16.svg.
# Needs rsvg-convert (Debian package librsvg2-bin).
#
# logo.svg is the product logo as the splash page draws it. At 16 pixels its monogram and border
# blur into a smear, so that size comes from logo-16.svg, the same logo redrawn on the pixel grid.
set -euo pipefail
cd "$(dirname "$0")"

app_id=com.tarqel-software.halvenmoor

render() {  # render <svg> <size> <output>
  mkdir -p "$(dirname "$3")"
  rsvg-convert --width "$2" --height "$2" --format png --output "$3" "$1"
}

for size in 16 24 32 48 64 128 256; do
  source=logo.svg
  [ "$size" -eq 16 ] && source=logo-16.svg
  render "$source" "$size" "hicolor/${size}x${size}/apps/${app_id}.png"
done

cp "hicolor/32x32/apps/${app_id}.png" ../web/static/favicon.png
