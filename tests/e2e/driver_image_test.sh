#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# driver_image_test.sh OBJDUMP IMAGE: the driver image as a Windows kernel loads it. It imports
# from ntoskrnl.exe only, exports no name but its entry point, and carries unwind data (.pdata)
# for its code, the entry point's included.
set -uo pipefail
dump=$("$1" -p "$2") || exit 1
status=0
fail() { echo "$2: $1"; status=1; }

dlls=$(grep -o 'DLL Name: .*' <<<"$dump" | sort -u)
[ "$dlls" = "DLL Name: ntoskrnl.exe" ] || fail "imports from other modules" "$dlls"
names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s+\[' | grep -v ' DriverEntry$')
[ -z "$names" ] || fail "exports internal symbols" "$names"
entry=$(printf '%016x' $((0x$(awk '/^ImageBase/{print $2}' <<<"$dump") + 0x$(awk '/^AddressOfEntryPoint/{print $2}' <<<"$dump"))))
sed -n '/^The Function Table/,/^$/p' <<<"$dump" | grep -qE "^\s+[0-9a-f]+:\s+$entry " ||
  fail "no unwind data for the entry point" "$entry"
exit $status
