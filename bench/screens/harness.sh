#!/usr/bin/env bash
# Runs bench_screens in a fresh game folder with SDL's dummy drivers: a
# picture of every screen in OUT_DIR and the CPU time of a frame on each.
# Two builds that draw alike give byte-identical pictures (cmp -s).
#
#   harness.sh BUILD_DIR OUT_DIR [FRAMES]
#
# BUILD_DIR is a built folder of this source tree (its game/ holds data.pkd,
# its bench/screens/ the harness).
set -euo pipefail
build=$(realpath "$1") out=$(realpath -m "$2") frames=${3:-300}
harness=$build/bench/screens/bench_screens
[ -x "$harness" ] || { echo "no $harness: build the target bench_screens first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/hoshikuzu-harness.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/savedata" "$out"
cp "$build/game/data.pkd" "$work/game/"
cd "$work/game" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 "$harness" "$out" "$frames"
