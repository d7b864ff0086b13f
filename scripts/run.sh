#!/usr/bin/env bash
# Sets up, builds and starts Keyroll. Arguments go to the program (FILE, -PPASSWORD, -LOG);
# a file name is taken relative to the folder the script was started from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  bash scripts/setup.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYROLL_TESTS=OFF >/dev/null
  cmake --build build/release
)
exe="$root/build/release/app/keyroll"
if [ ! -x "$exe" ]; then
  echo "Keyroll: the main window is not built yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$exe" "$@"
fi
exec "$exe" "$@"
