#!/usr/bin/env bash
# Checks the built module: it exports exactly the four COM entry points, undecorated, and imports only DLLs
# that Windows ships.
set -euo pipefail
module=$1
objdump=${2:-i686-w64-mingw32-objdump}
shipped="ADVAPI32.dll COMCTL32.DLL GDI32.dll KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll USER32.dll"
status=0
dump=$("$objdump" -p "$module")
exports=$(sed -n '/Ordinal\/Name Pointer/,/^$/p' <<<"$dump" | grep -o '^\s*\[ *[0-9]*\] [A-Za-z_@0-9]*' | awk '{print $NF}' | sort | tr '\n' ' ' || true)
if [ "$exports" != "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]; then
  echo "exports: $exports"
  status=1
fi
while read -r dll; do
  case " $shipped " in
    *" $dll "*) ;;
    *) echo "imports $dll, which Windows does not ship"; status=1 ;;
  esac
done < <(grep 'DLL Name:' <<<"$dump" | awk '{print $3}')
exit $status
