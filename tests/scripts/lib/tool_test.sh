# Sourced by the zelmp4 script tests: the tool, the sample data, a scratch
# folder removed at exit, and fail(), which counts instead of stopping so
# that one run reports every failure.
tool=${ZEL_TOOL_PATH:?}
data=${ZEL_TEST_DATA_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
