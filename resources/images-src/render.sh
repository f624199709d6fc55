#!/usr/bin/env bash
# Renders the editor images from their SVG sources with the project's own fonts.
# Needs rsvg-convert (Debian: librsvg2-bin). The PNGs are committed; the build never runs this.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
res="$(cd "$here/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$res/fonts</dir>
  <cachedir>$tmp/cache</cachedir>
</fontconfig>
CONF
export FONTCONFIG_FILE="$tmp/fonts.conf"
render() { rsvg-convert -w "$2" -h "$3" -o "$res/images/$1.png" "$here/$1.svg"; }
render DROVAS_BG 1024 1056
render MRX_DROVAS_OD_LED 128 128
render QEB_DROVAS_CMP_TOGGLE 96 96
render QEB_DROVAS_OD_KNOB 160 160
render DROVAS_WHITE_KNOB 128 128
