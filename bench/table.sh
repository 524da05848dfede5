# Rows of the summary table printed by bench/run, sourced by the benchmarks.
# Each row: benchmark, this program, its peer, ratio, target, met or not,
# tab-separated, appended to the file named by BENCH_TABLE (nothing is
# written without it).

# bench_row NAME OURS PEER TARGET UNIT: OURS and PEER in UNIT (ms or kB);
# the ratio is OURS / PEER, met when at most TARGET.
bench_row() {
  [ -n "${BENCH_TABLE:-}" ] || return 0
  awk -v name="$1" -v ours="$2" -v peer="$3" -v target="$4" -v unit="$5" 'BEGIN {
    ratio = peer > 0 ? ours / peer : 0
    printf "%s\t%.1f %s\t%.1f %s\t%.2fx\t<= %sx\t%s\n", name, ours, unit, peer, unit, ratio, target,
      (peer > 0 && ratio <= target + 0.000001) ? "met" : "missed"
  }' >>"$BENCH_TABLE"
}

# bench_row_report NAME OURS PEER UNIT: a row with the ratio and no target.
bench_row_report() {
  [ -n "${BENCH_TABLE:-}" ] || return 0
  awk -v name="$1" -v ours="$2" -v peer="$3" -v unit="$4" 'BEGIN {
    printf "%s\t%.1f %s\t%.1f %s\t%.2fx\t-\t\n", name, ours, unit, peer, unit, (peer > 0 ? ours / peer : 0)
  }' >>"$BENCH_TABLE"
}

# bench_row_hyperfine NAME RESULT_JSON OURS_COMMAND_NAME PEER_COMMAND_NAME TARGET:
# the medians of two commands of one hyperfine run, in ms.
bench_row_hyperfine() {
  local ours peer
  ours=$(jq -r --arg n "$3" '.results[] | select(.command == $n) | .median * 1000' "$2")
  peer=$(jq -r --arg n "$4" '.results[] | select(.command == $n) | .median * 1000' "$2")
  bench_row "$1" "$ours" "$peer" "$5" ms
}
