#!/usr/bin/env bash
# Builds the .NET binding and its tests with Mono's mcs and runs them with
# mono against the libzelmp4 of a build folder.
#   bindings/dotnet/run-tests.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-tests.sh BUILD_DIR}" && pwd)
out=$build/dotnet
mkdir -p "$out"
# C# 5: what the .NET Framework's own csc.exe takes, as do mcs and every later compiler.
mcs -langversion:5 -warnaserror+ -nologo -target:library -out:"$out/ZelMp4.dll" "$here"/src/*.cs
cp "$here/ZelMp4.dll.config" "$out/"
mcs -langversion:5 -warnaserror+ -nologo -r:"$out/ZelMp4.dll" -out:"$out/BindingTests.exe" "$here"/tests/*.cs
# Only the versioned name, as the runtime package installs it: the library
# is found through ZelMp4.dll.config's mapping or not at all.
mkdir -p "$out/lib"
ln -sf "$build/src/libzelmp4.so.1" "$out/lib/libzelmp4.so.1"
LD_LIBRARY_PATH="$out/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" mono --debug "$out/BindingTests.exe" "$out/work"
