#!/usr/bin/env bash
# Installs the build into a throw-away prefix and checks the desktop integration there: the
# programs, the desktop entry (desktop-file-validate clean), the icons and the layers file type
# as the desktop's caches see it after the install.
# Usage: check-install.sh BUILD_FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "check-install: $*" >&2
  exit 1
}
for f in bin/quillmoor bin/quillmoor-render share/applications/quillmoor.desktop \
  share/mime/packages/quillmoor.xml share/icons/hicolor/scalable/apps/quillmoor.svg \
  share/icons/hicolor/scalable/mimetypes/application-x-quillmoor-layers.svg; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128 256; do
  for f in apps/quillmoor.png mimetypes/application-x-quillmoor-layers.png; do
    png="$prefix/share/icons/hicolor/${size}x${size}/$f"
    [ -s "$png" ] || fail "${size}x${size}/$f is missing"
    # The PNG header holds the width and height, big-endian, at bytes 16 to 23.
    [ "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')" = "$size $size" ] ||
      fail "${size}x${size}/$f is not $size pixels square"
  done
done

desktop-file-validate "$prefix/share/applications/quillmoor.desktop"
grep -q '^MimeType=.*application/x-quillmoor-layers;' "$prefix/share/applications/quillmoor.desktop" ||
  fail "the desktop entry does not list the layers file type"

# The install refreshed the MIME database of the prefix: the type is known by name and by content.
mime="$prefix/share/mime"
[ -s "$mime/application/x-quillmoor-layers.xml" ] || fail "update-mime-database did not register the type"
grep -q ':application/x-quillmoor-layers:\*\.lyr$' "$mime/globs2" || fail "*.lyr is not in the globs"
grep -aq 'QUILLMOORLYRS' "$mime/magic" || fail "the layers file magic is not in the magic table"
echo "check-install: the install in $prefix holds every file; desktop entry and MIME type are valid"
