# Timing in interleaved rounds, sourced by the benchmarks that compare whole
# processes. hyperfine times all runs of one command before it starts the
# next; on a shared or virtual machine whose speed drifts over tens of
# seconds, that drift then falls on one command and not on the other. Here
# the runs are split into rounds, each round one hyperfine run of all the
# commands, the order reversed every other round, and the times of all rounds
# are pooled into one result file of hyperfine's form (command, mean, median,
# stddev, min, max, times).
#
# hyperfine_rounds RESULT_JSON RUNS WARMUP -n NAME COMMAND [-n NAME COMMAND ...]
#   RUNS runs of each command in all (in up to ROUNDS rounds, default 5);
#   WARMUP warm-up runs of each command in the first round, one in the others.
hyperfine_rounds() {
  local result=$1 runs=$2 warmup=$3
  shift 3
  local -a names=() commands=()
  while [ "$#" -gt 0 ]; do
    [ "$1" = "-n" ] && [ "$#" -ge 3 ] || { echo "hyperfine_rounds: expected -n NAME COMMAND" >&2; return 2; }
    names+=("$2")
    commands+=("$3")
    shift 3
  done
  local rounds=${ROUNDS:-5}
  [ "$rounds" -ge 1 ] || rounds=1
  [ "$rounds" -le "$runs" ] || rounds=$runs
  local -a parts=()
  local r i left=$runs per
  for ((r = 0; r < rounds; r++)); do
    per=$(((left + rounds - r - 1) / (rounds - r)))  # the runs left, shared among the rounds left
    left=$((left - per))
    local -a args=()
    for ((i = 0; i < ${#names[@]}; i++)); do
      local k=$i
      [ $((r % 2)) -eq 1 ] && k=$((${#names[@]} - 1 - i))
      args+=(-n "${names[$k]}" "${commands[$k]}")
    done
    hyperfine -N --warmup "$([ "$r" -eq 0 ] && echo "$warmup" || echo 1)" --runs "$per" \
      --export-json "$result.round$r" "${args[@]}" >/dev/null
    parts+=("$result.round$r")
  done
  # Pooled per command, in the order the commands were given.
  jq -s --argjson order "$(printf '%s\n' "${names[@]}" | jq -R . | jq -s .)" '
    def median: sort | length as $n | if $n % 2 == 1 then .[($n - 1) / 2] else (.[$n / 2 - 1] + .[$n / 2]) / 2 end;
    def stddev: (add / length) as $m | length as $n
      | if $n > 1 then (map((. - $m) * (. - $m)) | add / ($n - 1) | sqrt) else 0 end;
    (map(.results[]) | group_by(.command) | map({key: .[0].command, value: (map(.times[]))}) | from_entries) as $t
    | {results: [$order[] | . as $name | $t[$name] as $times
        | {command: $name, mean: ($times | add / length), median: ($times | median), stddev: ($times | stddev),
           min: ($times | min), max: ($times | max), times: $times}]}' "${parts[@]}" >"$result"
  rm -f "${parts[@]}"
}
