#!/usr/bin/env bash
# Checks that every tracked C++ source (*.cpp, *.h) is formatted as .clang-format says; lists the
# files that are not. `tools/check-format.sh --fix` formats them in place.
# The format is set for clang-format 14 (tools/setup.sh installs it); CLANG_FORMAT names another
# binary. Build trees are not tracked, and the project holds no code of others.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: tools/check-format.sh [--fix]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format not found (run tools/setup.sh)" >&2
  exit 1
fi
export CLANG_FORMAT_BIN=$clang_format
version=$("$clang_format" --version)
echo "check-format: $version"
# Another major version formats some constructs otherwise: its verdict is not the project's.
if [[ ! $version =~ version\ 14\. ]]; then
  echo "check-format: warning: .clang-format is set for clang-format 14; this one may disagree" >&2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "check-format: no tracked C++ sources found (not a git checkout?)" >&2
  exit 1
fi
jobs=${TALVENOR_JOBS:-$(nproc)}

if ((fix)); then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 40 "$clang_format" --style=file -i
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi

# clang-format runs on batches of files in parallel; each batch reports into a file of its own,
# so that the reports of parallel runs do not interleave.
report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT
# shellcheck disable=SC2016
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 40 sh -c '
  out=$(mktemp "$0/batch.XXXXXX")
  "$CLANG_FORMAT_BIN" --style=file --dry-run --Werror "$@" 2>"$out.log"; echo $? >"$out.status"
' "$report" || true
# With --Werror, exit 1 is "not formatted"; any other failure (a crash, an unreadable
# .clang-format) is no verdict on the files.
failed=0
for status in "$report"/*.status; do
  [[ $(<"$status") == [01] ]] && continue
  failed=1
  cat "${status%.status}.log" >&2
done
if ((failed)); then
  echo "check-format: $clang_format failed (see above)" >&2
  exit 1
fi
mapfile -t unformatted < <(cat "$report"/*.log |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#unformatted[@]} == 0)); then
  echo "check-format: ${#files[@]} files formatted"
  exit 0
fi
echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted as .clang-format says:" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "check-format: format them with tools/check-format.sh --fix" >&2
exit 1
