#!/usr/bin/env bash
# The samples as the README shows them: pixmoor-make-samples draws every file of samples/ again
# byte for byte, the samples that carry a complete palette look the same whatever palette file
# comes first, and those whose colours come from palette files change with them.
# Usage: check-samples.sh MAKE_SAMPLES PIXMOOR_EXPORT SAMPLES_DIR
set -uo pipefail
make_samples=$1 exporter=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

"$make_samples" "$work/drawn" >/dev/null || fail "pixmoor-make-samples failed"
diff -r "$samples" "$work/drawn" || fail "samples/ is not what pixmoor-make-samples draws"

# NAME | RESOURCE | FLAGS | the same bytes as without palettes? (same/differ)
cases=(
  "complete-view|balls.v56|--palette $samples/warm.pal --loop 1 --cell 3|same"
  "complete-picture|tiles.p56|--palette $samples/sample.pal --palette $samples/warm.pal|same"
  "bare|balls-bare.v56|--palette $samples/sample.pal --loop 0 --cell 3|differ"
  "bare-warm|balls-bare.v56|--palette $samples/sample.pal --palette $samples/warm.pal --loop 0 --cell 3|differ"
  "partial|tiles-partial.p56|--palette $samples/warm.pal|differ"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name resource flags expect <<<"$case"
  cell_flags=$(grep -o -- '--loop [0-9]* --cell [0-9]*' <<<"$flags" || true)
  # shellcheck disable=SC2086
  "$exporter" $cell_flags -o "$work/$name-plain.png" "$samples/$resource" &&
    "$exporter" $flags -o "$work/$name.png" "$samples/$resource" ||
    { fail "$name: pixmoor-export failed"; continue; }
  got=same
  cmp -s "$work/$name-plain.png" "$work/$name.png" || got=differ
  [ "$got" = "$expect" ] || fail "$name: $resource with $flags: expected $expect bytes, got $got"
done
# The two palette files give the bare view two different looks.
cmp -s "$work/bare.png" "$work/bare-warm.png" && fail "warm.pal changed nothing on balls-bare.v56"
[ "$failed" = 0 ] && echo "PASS"
exit $failed
