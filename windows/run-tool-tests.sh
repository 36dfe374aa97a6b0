#!/usr/bin/env bash
# Runs the tool's script tests that mean something on Windows against
# zelmp4.exe under wine, in the wine prefix of the caller (WINEPREFIX), with
# the program's folder holding ZelMp4Metadata.dll; then tool_paths.sh, which
# only Windows needs. The scripts call a wrapper that starts the program
# under wine with the same arguments, standard streams and exit status; they
# pass it Linux paths, which wine resolves on its Z: drive.
#
# Not run here: tool_utf8.sh (bytes that are no UTF-8 cannot be spelled on a
# UTF-16 command line), tool_strace_eio.sh, tool_input_files.sh (FIFOs and
# devices) and tool_docs.sh (Linux only).
#
# Usage: run-tool-tests.sh path/to/zelmp4.exe
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:?usage: run-tool-tests.sh path/to/zelmp4.exe}
version=$(sed -n -E 's/^#define ZELMP4_VERSION_STRING "(.*)"$/\1/p' "$root/include/ZelMp4Metadata.h")

wrapper_dir=$(mktemp -d)
trap 'rm -rf "$wrapper_dir"' EXIT
cat >"$wrapper_dir/zelmp4" <<WRAPPER
#!/usr/bin/env bash
exec wine "$program" "\$@"
WRAPPER
chmod +x "$wrapper_dir/zelmp4"

# Wine turns the command line into UTF-16 by the locale's character set.
export LC_ALL=C.UTF-8
export ZEL_TOOL_PLATFORM=windows ZEL_TOOL_PATH="$wrapper_dir/zelmp4" ZEL_TEST_DATA_DIR="$root/tests/data"
export ZEL_PROJECT_VERSION=$version ZEL_SOURCE_DIR=$root

# The prefix is made first: otherwise the first test's standard error would
# hold wine's note that it made it.
timeout 300 wineboot --init >/dev/null 2>&1 || true
timeout 60 wineserver -w || true

failed=()
for script in tests/scripts/tool_version.sh tests/scripts/tool_info.sh tests/scripts/tool_tag.sh \
    tests/scripts/tool_covers.sh tests/scripts/tool_chapters.sh tests/scripts/tool_files.sh \
    tests/scripts/tool_list.sh windows/tool_paths.sh; do
    echo "== $(basename "$script") on zelmp4.exe"
    if bash "$root/$script"; then
        echo "passed"
    else
        failed+=("$(basename "$script")")
    fi
done
if ((${#failed[@]} > 0)); then
    echo "the tool's tests failed under wine: ${failed[*]}" >&2
    exit 1
fi
