#!/bin/sh
# The application compiler carries no main loop and no screen: none of the
# engine's loop, key or painting routines may be linked into talyxc.
# Usage: talyxc_symbols.sh path/to/talyxc. Exit 77 (skipped) without nm.
program="$1"
if ! command -v nm >/dev/null 2>&1; then
  echo "skipped: nm is not installed, so the symbols of $program cannot be listed"
  exit 77
fi
if [ ! -f "$program" ]; then
  echo "no program at $program"
  exit 1
fi
symbols=$(nm -C "$program") || { echo "nm cannot read $program"; exit 1; }
found=$(printf '%s\n' "$symbols" |
  grep -E 'mainLoopStep|readyKey|repaintAll|paintWindow|panel|fatalExit|drawTitleScreen|loadApplication|openApplication')
if [ -n "$found" ]; then
  echo "talyxc links the engine's main loop or screen:"
  printf '%s\n' "$found"
  exit 1
fi
echo "talyxc links no main-loop or screen routine"
