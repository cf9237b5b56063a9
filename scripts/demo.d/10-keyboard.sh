#!/bin/bash
# Keyboard handler: key presses and releases through a key map, with the key
# events the window system receives and the LED and buzzer writes.
set -euo pipefail
ROOT=$1
BUILD=$2
echo "=== Keyboard: key events through the key map"
demo="$BUILD/demo/kbd_demo"
if [ ! -x "$demo" ]; then
    echo "(not built: $demo; configure with BUILD_TESTING=ON)"
    exit 0
fi
"$demo"
