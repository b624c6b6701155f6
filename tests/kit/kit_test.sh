#!/usr/bin/env bash
# The bot author's kit from outside the tree: install the build, copy the example bot into a clean
# folder, build it against the installed package alone and play it against idle; it must win.
#   kit_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Open to others, as a bot's folder must be: run as root, each bot's process reads its library as a
# user of its own.
chmod 755 "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$source/examples/bots/rush" "$work/rush"
cmake -S "$work/rush" -B "$work/rush/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/rush/build" >/dev/null
result=$("$work/prefix/bin/vantor" match --bot1 "$work/rush/build/librush_bot.so" --bot2 idle --max-frames 20000 \
  --quiet --json)
python3 - "$result" <<'PY'
import json, sys
result = json.loads(sys.argv[1])
assert result["winner"] == 1, result["reason"]
assert result["reason"]["code"] == "buildings-lost", result["reason"]
print("the kit's bot won against idle at frame", result["frames"])
PY
