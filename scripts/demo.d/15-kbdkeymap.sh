#!/bin/bash
# The key-map tool of the integrator's kit: a clean and a broken key map
# checked, the example map's table, and a shifted key tried through the
# driver's own handler.
set -euo pipefail
ROOT=$1
BUILD=$2
tool="$BUILD/kbdkeymap/kbdkeymap"
map="$ROOT/examples/at91sam9263xKbd.xml"
echo "=== Key-map tool: kbdkeymap check, show, try"
if [ ! -x "$tool" ]; then
    echo "(not built: $tool)"
    exit 0
fi

echo "--- kbdkeymap check $map"
"$tool" check "$map" && echo "(clean: exit status 0)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A key map with typical slips, cut off before its end tag.
cat > "$work/broken.xml" <<'XML'
<keyboard>
  <key><scancode>KEY_ESCAPE</scancode><qtkey>key_escape</qtkey><unicode>0X1B</unicode></key>
  <key><scnacode>KEY_A</scnacode><qtkey>key_a</qtkey></key>
  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><buzzer>on</buzzer></key>
  <key><scancode>KEY_1</scancode><qtkey>key_exclam</qtkey></key>
  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>sift</modkey></modifier>
XML
echo "--- kbdkeymap check broken.xml"
cat -n "$work/broken.xml"
status=0
(cd "$work" && "$tool" check broken.xml) || status=$?
echo "(exit status $status)"

echo "--- kbdkeymap show $map"
"$tool" show "$map"

echo "--- kbdkeymap try $map KEY_1 +KEY_LEFTSHIFT KEY_2 -KEY_LEFTSHIFT"
"$tool" try "$map" KEY_1 +KEY_LEFTSHIFT KEY_2 -KEY_LEFTSHIFT
