#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the source tree: the core (app, settings, morse, output) and
# the platform interface (src/platform/*.h) name no toolkit type and include
# no toolkit header; every subsystem includes only its own headers and those
# of the layers below it; and no program needs a link group to resolve calls
# that go upward. The runs know no window, and the beacon links none.
#   beacon -> app (its window-free part) -> morse -> output -> platform
#   app -> settings -> platform
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1
failed=0

# String literals are the program's texts, not code: they are left out (a
# label may well hold a word like "QUANDREL").
toolkit_names() {
  grep -rnE 'Q[A-Z][a-zA-Z]+|<Q|X11/' "$@" |
    sed -E 's/"([^"\\]|\\.)*"//g' | grep -E 'Q[A-Z][a-zA-Z]+|<Q|X11/'
}
if toolkit_names src/beacon src/app src/settings src/morse src/output src/platform/*.h; then
  echo "toolkit names above the platform back ends (listed above)"
  failed=1
fi

# What each folder may include besides itself.
declare -A allowed=(
  [beacon]="app morse settings output platform"
  [app]="morse settings output platform"
  [morse]="output platform"
  [settings]="platform"
  [output]="platform"
  [platform]=""
)
for layer in "${!allowed[@]}"; do
  pattern="$layer ${allowed[$layer]}"
  while IFS= read -r line; do
    header=${line#*#include \"}
    top=${header%%/*}
    if [[ " $pattern " != *" $top "* ]]; then
      echo "src/$layer includes a layer above it: $line"
      failed=1
    fi
  done < <(grep -rhE '^#include "(beacon|app|settings|morse|output|platform)/' "src/$layer" --include='*.h' --include='*.cpp' --include='*.c' |
    sed "s|^|$layer: |")
done

# The runs take their values and tell an observer what happens: neither they
# nor what they build on reads a field or places a label of a window.
if grep -rnE 'ControlText|PlaceLabel|PlaceBorderedLabel|kMainWindow|#include "platform/(window|keyboard)\.h"' src/morse src/output; then
  echo "the runs or the output reach into the main window (above)"
  failed=1
fi

# The beacon has no window: of the app it includes only the part both
# programs share, which includes no window code in turn.
app_shared="app/run_option.h app/run_values.h app/key_guard.h app/keying_priority.h"
while IFS= read -r line; do
  header=${line#*#include \"}
  header=${header%%\"*}
  if [[ " $app_shared " != *" $header "* ]]; then
    echo "the beacon includes window code of the app: $line"
    failed=1
  fi
done < <(grep -rhE '^#include "app/' src/beacon)
for file in $app_shared; do
  base=src/${file%.h}
  if grep -nE '#include "(platform/(window|keyboard)|app/(main_window|window_runs|run_labels|event_loop|startup|info_window))\.h"' "$base.h" "$base.cpp"; then
    echo "$file, shared with the beacon, includes window code (above)"
    failed=1
  fi
done

# The shared platform code and the interface never reach into a back end.
if grep -nE '#include "platform/(qt|posix|windows)/' src/platform/*.h src/platform/common/*; then
  echo "the platform interface or its shared code includes a back end"
  failed=1
fi

# The Qt keyboard is below the Qt windows: the windows hand it what it needs
# (key_events.h), and it calls nothing of theirs, so the two never call each
# other.
if grep -nE '#include "platform/(window\.h|qt/native_window\.h|qt/qt_state\.hpp)"' src/platform/qt/keyboard.cpp; then
  echo "the Qt keyboard reaches into the Qt windows"
  failed=1
fi

if grep -rnE 'LINK_GROUP|RESCAN' --include=CMakeLists.txt --include='*.cmake' . 2>/dev/null |
  grep -v '^\./build'; then
  echo "a link group is back"
  failed=1
fi

((failed == 0)) && echo "layers: one way, no toolkit above the platform back ends"
exit "$failed"
