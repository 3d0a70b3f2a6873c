#!/bin/sh
# benchfigures.sh BUILD [REPS]: the speed goals' figures of an optimised build
# from one run, each beside its peer or floor in the same minutes: the best
# (smallest) time of REPS repetitions (default 5), the ratio, the goal, and
# the load of the machine before and after. Only figures of one run compare;
# the machine may be shared.
# Takes about five minutes; a benchmark that is not built is reported as
# missing, a failed one as failed, and the script then exits 1.
set -u
build="${1:?usage: benchfigures.sh BUILD [REPS]}"
reps="${2:-5}"
case "$reps" in
  ""|0|*[!0-9]*) echo "benchfigures.sh: REPS is a count of repetitions, not \"$reps\" (usage: benchfigures.sh BUILD [REPS])" >&2; exit 2 ;;
esac
bin="$build/bin"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/benchfigures.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM
status=0
runs=0

load() { uptime | sed 's/.*load average: *//'; }

# run NAME FILTER [REPS]: the smallest time (ms) of each benchmark of NAME
# matching FILTER, as "benchmark ms peakMB" lines in $tmp/NAME.
run() {
  name=$1 filter=$2 n=${3:-$reps}
  if [ ! -x "$bin/$name" ]; then
    echo "missing: $bin/$name" >&2
    status=1
    return
  fi
  # Repetitions of the benchmarks of one run are interleaved in random order,
  # so that a benchmark and its peer share the same minutes of load. Each run
  # keeps its state in a fresh folder of its own, removed at the end.
  runs=$((runs + 1))
  mkdir "$tmp/root$runs" || exit 1
  if ! KRT_ROOT="$tmp/root$runs" "$bin/$name" --benchmark_filter="$filter" --benchmark_repetitions="$n" \
      --benchmark_enable_random_interleaving=true --benchmark_out_format=json \
      --benchmark_out="$tmp/$name.json" >/dev/null 2>"$tmp/$name.err"; then
    echo "failed: $name" >&2
    sed 's/^/  /' "$tmp/$name.err" >&2
    status=1
  fi
  # The report puts one field a line; a run's fields follow its name.
  awk '
    function field(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
    function done() {
      if (b == "" || kind != "iteration") return
      if (bad) { if (!(b in best)) failed[b] = 1; return }
      if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
      if (!(b in best) || t < best[b]) best[b] = t
      if (mb != "" && (!(b in peak) || mb + 0 > peak[b])) peak[b] = mb + 0
    }
    /^ *"benchmarks"/ { inside = 1; next }
    !inside { next }
    /^ *"name":/ { done(); b = field($0); kind = ""; bad = 0; t = 0; u = "ns"; mb = ""; next }
    /^ *"run_type":/ { kind = field($0); next }
    /^ *"error_occurred":/ { bad = field($0) == "true"; next }
    /^ *"real_time":/ { t = field($0) + 0; next }
    /^ *"time_unit":/ { u = field($0); next }
    /^ *"peakMB":/ { mb = field($0); next }
    END {
      done()
      for (b in best) printf "%s %.4f %s\n", b, best[b], (b in peak) ? peak[b] : "-"
      for (b in failed) if (!(b in best)) printf "%s failed -\n", b
    }' "$tmp/$name.json" >"$tmp/$name" 2>/dev/null
}

# ms NAME BENCHMARK: the best time of one benchmark, or nothing.
ms() { awk -v b="$2" '$1 == b && $2 != "failed" { print $2 }' "$tmp/$1" 2>/dev/null; }
mb() { awk -v b="$2" '$1 == b { print $3 }' "$tmp/$1" 2>/dev/null; }

# ratio WHAT OURS PEER KIND GOAL: one line; KIND "speed" is PEER / OURS
# (how many times faster), "time" is OURS / PEER (how many times slower).
ratio() {
  what=$1 ours=$2 peer=$3 kind=$4 goal=$5
  if [ -z "$ours" ] || [ -z "$peer" ]; then
    printf '%-46s %s\n' "$what" "no figure"
    status=1
    return
  fi
  awk -v w="$what" -v a="$ours" -v p="$peer" -v k="$kind" -v g="$goal" 'BEGIN {
    if (k == "speed") { r = p / a; ok = r >= g; f = sprintf("%.2f x faster", r); gl = sprintf("goal >= %s x", g) }
    else { r = a / p; ok = r <= g; f = sprintf("%.2f x the time", r); gl = sprintf("goal <= %s x", g) }
    printf "%-46s %9.3f ms vs %9.3f ms  %-17s %-13s %s\n", w, a, p, f, gl, ok ? "met" : "NOT MET"
  }'
}

# show WHAT OURS PEER: a ratio without a goal (OURS / PEER).
show() {
  if [ -z "$2" ] || [ -z "$3" ]; then
    printf '%-46s %s\n' "$1" "no figure"
    status=1
    return
  fi
  awk -v w="$1" -v a="$2" -v p="$3" 'BEGIN { printf "%-46s %9.3f ms vs %9.3f ms  %.2f x the time\n", w, a, p, a / p }'
}

# limit WHAT OURS GOAL_MS: one line against an absolute time.
limit() {
  if [ -z "$2" ]; then
    printf '%-46s %s\n' "$1" "no figure"
    status=1
    return
  fi
  awk -v w="$1" -v a="$2" -v g="$3" 'BEGIN {
    printf "%-46s %9.3f ms %32s %-13s %s\n", w, a, "", sprintf("goal < %s ms", g), a < g ? "met" : "NOT MET"
  }'
}

echo "load before: $(load)"

# The 1,000-page jobs once each, for their memory.
run bench_krtprint_job 'BM_LongJob' 1
mv "$tmp/bench_krtprint_job" "$tmp/long" 2>/dev/null
run bench_krtprint_job 'BM_Job|BM_FloorMemcpyPackBits'
run bench_rendr351_raster 'BM_TiffPackBits|BM_OutputImage|BM_ScanStrips'
# The largest crossing paths one iteration a run: 20,001 edges best of three
# runs, interleaved with cairo's, as its seconds swing with the load; 100,001
# edges, which take most of a minute on each side, once.
run bench_pdlgen95 'CrossingStar/20001' 3
mv "$tmp/bench_pdlgen95" "$tmp/crossing20001" 2>/dev/null
run bench_pdlgen95 'CrossingStar/100001' 1
mv "$tmp/bench_pdlgen95" "$tmp/crossing100001" 2>/dev/null
# The engine's vector pages in a process of their own: after the paint
# benchmarks of the same program its jobs cannot be started.
run bench_pdlgen95 'DenseVectorPage|CrossingStar/(201|1001|5001)$'
mv "$tmp/bench_pdlgen95" "$tmp/vector" 2>/dev/null
run bench_pdlgen95 'BM_RasterCompress|BM_TiffPackBits|PaintGrayImage|OrderedDitherFloor'
run bench_rendr351_halftone 'EngineHalftonePage|Sse2OrderedDitherPage|DriverHalftoneRoadPage'

echo "load after:  $(load)"
echo "best of $reps repetitions (crossing paths of 20,001 edges: best of 3; of 100,001: one run)"
echo

j=bench_krtprint_job
floor=$(ms $j BM_FloorMemcpyPackBits)
echo "Whole jobs (krtprint, 20 pages, against one memory copy and one PackBits pass of the pages)"
ratio "rendr351 raster, 20 pages" "$(ms $j BM_Job/road:0/doc:0/real_time)" "$floor" time 5
ratio "Windows 95 road, 20 pages" "$(ms $j BM_Job/road:1/doc:0/real_time)" "$floor" time 3
show "rendr40 raster, 20 pages" "$(ms $j BM_Job/road:2/doc:0/real_time)" "$floor"
echo
echo "A page of 10,000 small shapes, against rendr351 in raster mode"
ratio "Windows 95 road, 10,000 shapes" "$(ms $j BM_Job/road:1/doc:1/real_time)" "$(ms $j BM_Job/road:0/doc:1/real_time)" time 3
echo
echo "A 1,000-page job once on each road: its time and the peak resident size of its largest process"
for c in 0:rendr351 1:"Windows 95 road" 2:rendr40; do
  k=${c%%:*} road=${c#*:}
  t=$(ms long BM_LongJob/road:$k/iterations:1/real_time) m=$(mb long BM_LongJob/road:$k/iterations:1/real_time)
  if [ -z "$t" ] || [ -z "$m" ] || [ "$m" = - ]; then
    printf '%-46s %s\n' "$road, 1,000 pages" "no figure"
    status=1
  else
    awk -v w="$road, 1,000 pages" -v t="$t" -v m="$m" 'BEGIN { printf "%-46s %9.3f ms  peak %7.1f MB\n", w, t, m }'
  fi
done
echo

r=bench_rendr351_raster
echo "The driver's raster road against libtiff PackBits (600 dpi A4 page)"
for c in 0:text 1:photo 3:blank 2:random; do
  k=${c%%:*} page=${c#*:}
  goal=2
  [ "$page" = random ] && goal=1
  ratio "QVOutputImage, $page" "$(ms $r BM_OutputImage/content:$k)" "$(ms $r BM_TiffPackBits/content:$k)" speed $goal
  ratio "QVScanStrips, $page" "$(ms $r BM_ScanStrips/content:$k)" "$(ms $r BM_TiffPackBits/content:$k)" speed $goal
done
echo

p=bench_pdlgen95
echo "pdlgen95 RasterCompress against libtiff PackBits"
for page in text photo blank random; do
  goal=2
  [ "$page" = random ] && goal=1
  ratio "RasterCompress, $page" "$(ms $p BM_RasterCompress/$page)" "$(ms $p BM_TiffPackBits/$page)" speed $goal
done
echo

h=bench_rendr351_halftone
echo "Halftoning a 600 dpi gray page against an 8 x 8 ordered dither with SSE2"
ratio "engine halftone" "$(ms $h BM_EngineHalftonePage)" "$(ms $h BM_Sse2OrderedDitherPage)" time 1.5
ratio "rendr351 halftone road" "$(ms $h BM_DriverHalftoneRoadPage)" "$(ms $h BM_Sse2OrderedDitherPage)" time 1.5
ratio "Windows 95 road, screened gray image" "$(ms $p BM_PaintGrayImage/1)" "$(ms $p BM_OrderedDitherFloor)" time 3
echo

echo "pdlgen95 vector pages against cairo (same paths, coded and written alike)"
v=vector
ratio "dense vector page" "$(ms $v BM_EngineDenseVectorPage)" "$(ms $v BM_CairoDenseVectorPage)" time 1
for e in 201 1001 5001; do
  if [ "$e" = 201 ]; then
    show "crossing path, $e edges" "$(ms $v BM_EngineCrossingStar/$e)" "$(ms $v BM_CairoCrossingStar/$e)"
  else
    ratio "crossing path, $e edges" "$(ms $v BM_EngineCrossingStar/$e)" "$(ms $v BM_CairoCrossingStar/$e)" time 3
  fi
done
for e in 20001 100001; do
  c=crossing$e
  ours=$(ms $c BM_EngineCrossingStar/$e/iterations:1)
  peer=$(ms $c BM_CairoCrossingStar/$e/iterations:1)
  if [ -n "$peer" ]; then
    if [ "$e" = 20001 ]; then runs="best of 3"; else runs="once"; fi
    ratio "crossing path, $e edges ($runs)" "$ours" "$peer" time 3
  fi
  limit "crossing path, $e edges" "$ours" 60000
  peak=$(mb $c BM_EngineCrossingStar/$e/iterations:1)
  if [ -n "$peak" ] && [ "$peak" != - ]; then
    awk -v m="$peak" 'BEGIN { printf "%-46s %9.1f MB %32s %-13s %s\n", "  its peak resident size", m, "", "goal < 1024 MB", m < 1024 ? "met" : "NOT MET" }'
  fi
done
exit $status
