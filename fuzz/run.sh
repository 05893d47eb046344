#!/bin/sh
# Builds the archive fuzz harnesses with clang in build-fuzz and runs each
# for a short bounded time (FUZZ_SECONDS, default 20) from the seed corpus.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-3}

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZERS=ON -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_open_memory fuzz_entry_stream fuzz_unpack fuzz_paths >/dev/null

status=0
for harness in open_memory entry_stream unpack paths; do
  work="$build/fuzz/work/$harness"
  rm -rf "$work"
  mkdir -p "$work"
  seeds="$here/corpus/$harness"
  [ -d "$seeds" ] || seeds="$here/corpus"
  echo "fuzz_$harness: ${seconds}s"
  if ! (cd "$work" && "$build/fuzz/fuzz_$harness" -max_total_time="$seconds" -rss_limit_mb=2048 \
          -max_len=65536 -print_final_stats=1 "$work" "$seeds" >"$work/log.txt" 2>&1); then
    echo "fuzz_$harness FAILED; see $work/log.txt"
    tail -30 "$work/log.txt"
    status=1
  else
    grep -E "stat::number_of_executed_units" "$work/log.txt" || true
  fi
done
exit $status
