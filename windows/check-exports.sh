#!/usr/bin/env bash
# Checks the export and import tables of a Windows module, 32-bit or x64 (read
# from the image itself):
#   - 32-bit: exactly the thirteen __stdcall-decorated names, _name@N, and no
#     other name (in particular none of the plain or half-decorated forms);
#   - x64: exactly the thirteen plain names, since x64 decorates no C name;
#   - no export without a name;
#   - no imported DLL but KERNEL32.dll and msvcrt.dll.
# Usage: check-exports.sh path/to/ZelMp4Metadata.dll
set -euo pipefail

dll=${1:?usage: check-exports.sh path/to/ZelMp4Metadata.dll}

decorated_exports="_addArtCoverToMp4@4
_addMetadataTagtoMp4@8
_addchaptersToMp4@8
_addchaptersToMp4Ex@12
_chapterDurationAtIndex@4
_chapterTitleAtIndex@4
_closeMp4ChapterGetter@0
_closeMp4MetadataEditor@0
_createMp4ChapterGetter@0
_createMp4MetadataEditor@4
_mp4ChapterCount@0
_parseChapter@4
_saveMp4Metadata@0"
expected_imports="KERNEL32.dll
msvcrt.dll"

# The image's machine: the 16-bit field after the "PE\0\0" signature, whose
# offset the DOS header holds at 0x3c.
read_le() { od -An -t u"$2" -j "$1" -N "$2" "$dll" | tr -d ' '; }
pe_offset=$(read_le 60 4)
case "$(read_le $((pe_offset + 4)) 2)" in
    332) format=pei-i386 ;;      # 0x014c
    34404) format=pei-x86-64 ;;  # 0x8664
    *) format=unknown ;;
esac
case "$format" in
    pei-i386)
        objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
        expected_exports=$decorated_exports
        name_form='^_[A-Za-z0-9]+@[0-9]+$'
        form_text="the decorated form _name@N"
        ;;
    pei-x86-64)
        objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
        expected_exports=$(sed -E 's/^_//; s/@[0-9]+$//' <<<"$decorated_exports")
        name_form='^[A-Za-z0-9]+$'
        form_text="the plain form"
        ;;
    *)
        echo "FAIL: $dll is neither a 32-bit nor an x64 Windows image (format '$format')" >&2
        exit 1
        ;;
esac

headers=$("$objdump" -p "$dll")

# The names follow the "[Ordinal/Name Pointer] Table" heading, one per line
# as "[   n] name", up to the next blank line.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
               inTable && NF == 0 { inTable = 0 }
               inTable { sub(/^[ \t]*\[[ 0-9]+\][ \t]*/, ""); print }' <<<"$headers" | LC_ALL=C sort)
imports=$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | LC_ALL=C sort -u)
# "Export Address Table" with a hexadecimal count is the number of exported
# functions, named or not.
function_count_hex=$(awk '/^\tExport Address Table[ \t]+[0-9a-fA-F]+$/ { print $4; exit }' <<<"$headers")
function_count=""
if [[ -n "$function_count_hex" ]]; then
    function_count=$((16#$function_count_hex))
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [[ "$exports" != "$(LC_ALL=C sort <<<"$expected_exports")" ]]; then
    fail "export names differ from the thirteen names in $form_text (< expected, > found):"
    diff <(LC_ALL=C sort <<<"$expected_exports") <(cat <<<"$exports") >&2 || true
fi
while IFS= read -r name; do
    [[ -z "$name" ]] && continue
    if [[ ! "$name" =~ $name_form ]]; then
        fail "export '$name' is not in $form_text"
    fi
done <<<"$exports"
if [[ "${function_count:-}" != 13 ]]; then
    fail "the export address table holds ${function_count:-no} functions, not 13"
fi
while IFS= read -r name; do
    [[ -z "$name" ]] && continue
    if ! grep -qxF "$name" <<<"$expected_imports"; then
        fail "imports $name (only KERNEL32.dll and msvcrt.dll are allowed)"
    fi
done <<<"$imports"
if ! grep -qxF KERNEL32.dll <<<"$imports"; then
    fail "imports no KERNEL32.dll: the import table was not read"
fi

if ((failures > 0)); then
    exit 1
fi
echo "exports of $(basename "$dll") ($format): the 13 names in $form_text; imports: $(tr '\n' ' ' <<<"$imports")"
