# Sourced by the zelmp4 script tests: the tool, the sample data, a scratch
# folder removed at exit, and fail(), which counts instead of stopping so
# that one run reports every failure.
tool=${ZEL_TOOL_PATH:?}
data=${ZEL_TEST_DATA_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# True when the tool is the Windows build, run under wine
# (windows/run-tool-tests.sh), which skips what Windows does not have.
on_windows() { [ "${ZEL_TOOL_PLATFORM:-}" = windows ]; }
