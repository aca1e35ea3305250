#!/usr/bin/env bash
# How close our text of HTML mail comes to what a browser gives: runs
# chromium-headless-shell over each mail of a corpus, takes the innerText of
# its body, and compares it with extract_text_from_html after the same
# normalisation (white space inside a line made one, lines trimmed, runs of
# empty lines made one). Prints how many mails agree exactly and the mean line
# similarity. A quality tool, not a test: nothing in CI runs it.
#
#   usage: benchmarks/text/inner_text_yardstick.sh <builddir> [corpus dir] [--show]
#
# <builddir> is a build with -DSKORVANE_BENCHMARKS=ON (for inner_text_tool);
# the corpus defaults to benchmarks/text/corpus. --show prints both texts of
# every mail that differs.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 <builddir> [corpus dir] [--show]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tool=$(find "$1" -name inner_text_tool -type f -perm -u+x | head -n 1)
corpus=${2:-$here/corpus}
show=${3:-}
if [[ -z "$tool" ]]; then
  echo "no inner_text_tool under $1: build with -DSKORVANE_BENCHMARKS=ON" >&2
  exit 2
fi

browser=/usr/bin/chromium-headless-shell
if [[ ! -x "$browser" ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "chromium-headless-shell is missing: installing it" >&2
    apt-get install -y chromium-headless-shell >/dev/null
  fi
fi
if [[ ! -x "$browser" ]]; then
  echo "chromium-headless-shell is missing (apt-get install chromium-headless-shell)" >&2
  exit 2
fi
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync)
# The browser refuses to run as root with its sandbox.
if [[ $(id -u) -eq 0 ]]; then flags+=(--no-sandbox); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Appended to a copy of each mail: once the page is laid out, it replaces the
# document by the body's innerText as a JSON string, with everything past
# ASCII escaped, so that the serialised DOM holds it in plain ASCII.
cat >"$work/probe.html" <<'PROBE'
<script>
window.addEventListener("load", function () {
  var text = JSON.stringify(document.body ? document.body.innerText : "").replace(/[\u007f-\uffff]/g,
    function (c) { return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4); });
  document.documentElement.innerHTML = "<body><pre id=innertext></pre></body>";
  document.getElementById("innertext").textContent = text;
});
</script>
PROBE

total=0
exact=0
similarity_sum=0
for mail in "$corpus"/*.html; do
  name=$(basename "$mail")
  cat "$mail" "$work/probe.html" >"$work/page.html"
  rm -rf "$work/profile"
  "$browser" "${flags[@]}" --user-data-dir="$work/profile" --dump-dom "file://$work/page.html" \
    2>/dev/null >"$work/dom.html" || true
  # The JSON string, with the three characters that serialisation escapes
  # turned back.
  sed -n 's/.*<pre id="innertext">\(.*\)<\/pre>.*/\1/p' "$work/dom.html" |
    sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g' >"$work/browser.json"
  if [[ ! -s "$work/browser.json" ]]; then
    echo "$name: the browser gave nothing" >&2
    result="0 0"
  elif [[ "$show" == "--show" ]]; then
    result=$("$tool" compare "$mail" "$work/browser.json" --show 2> >(sed "s/^/$name: /" >&2))
  else
    result=$("$tool" compare "$mail" "$work/browser.json")
  fi
  read -r same similarity <<<"$result"
  printf '%-40s %s %s\n' "$name" "$same" "$similarity"
  total=$((total + 1))
  exact=$((exact + same))
  similarity_sum=$(awk -v a="$similarity_sum" -v b="$similarity" 'BEGIN { printf "%.6f", a + b }')
done

if [[ $total -eq 0 ]]; then
  echo "no .html files in $corpus" >&2
  exit 2
fi
awk -v n="$total" -v e="$exact" -v s="$similarity_sum" 'BEGIN {
  printf "agree exactly: %d of %d (%.1f %%)\nmean line similarity: %.4f\n", e, n, 100 * e / n, s / n
}'
