#!/usr/bin/env bash
# zelmp4 --version prints the release the build declares and exits 0.
set -uo pipefail
. "$(dirname "$0")/lib/tool_test.sh"

output=$("$tool" --version 2>"$work/err")
status=$?
[ "$status" = 0 ] || fail "--version exited $status: $(cat "$work/err")"
[ "$output" = "zelmp4 ${ZEL_PROJECT_VERSION:?}" ] || fail "--version printed '$output'"
[ ! -s "$work/err" ] || fail "--version wrote to stderr: $(cat "$work/err")"
[ "$failures" = 0 ] || { echo "tool_version: $failures failures" >&2; exit 1; }
