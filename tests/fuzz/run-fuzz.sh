#!/bin/sh
# Runs one fuzz target from its committed seed corpus for a bounded time:
#   run-fuzz.sh <target> <seed corpus> <work folder> <max runs> <max seconds>
# New inputs go to <work folder>/corpus; a crashing input is kept as <work folder>/crash-*.
set -eu
target=$1 seeds=$2 work=$3 runs=$4 seconds=$5
rm -rf "$work"
mkdir -p "$work/corpus"
# A fixed seed keeps CI reproducible; each run still explores beyond the committed corpus.
exec "$target" -seed=1 -runs="$runs" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
