#!/usr/bin/env bash
# `cmake --install` lays out the program, its desktop entry, its icons and its metainfo, refreshes
# the desktop's MIME cache, and the desktop's own validators accept the installed files (each check
# runs where its tool exists).
set -u
build="$1"
prefix="$(mktemp -d)"; trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null || { echo "cmake --install failed"; exit 1; }
status=0
for f in bin/varomel share/applications/varomel.desktop share/metainfo/app.varomel.varomel.metainfo.xml \
         share/icons/hicolor/scalable/apps/varomel.svg share/icons/hicolor/16x16/apps/varomel.png \
         share/icons/hicolor/48x48/apps/varomel.png share/icons/hicolor/256x256/apps/varomel.png; do
  [ -s "$prefix/$f" ] || { echo "missing: $f"; status=1; }
done
[ -x "$prefix/bin/varomel" ] || { echo "bin/varomel is not executable"; status=1; }
grep -qx 'Exec=varomel %U' "$prefix/share/applications/varomel.desktop" || { echo "no Exec=varomel %U"; status=1; }
grep -qx 'MimeType=inode/directory;' "$prefix/share/applications/varomel.desktop" || { echo "no folder MimeType"; status=1; }
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/varomel.desktop" || status=1
else
  echo "desktop-file-validate not found: entry not validated"
fi
# GLib-based desktops offer the program for folders only once their MIME cache says so.
if command -v update-desktop-database > /dev/null; then
  grep -q '^inode/directory=.*varomel\.desktop' "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
    { echo "the MIME cache does not offer varomel.desktop for folders"; status=1; }
else
  echo "update-desktop-database not found: MIME cache not checked"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/app.varomel.varomel.metainfo.xml" || status=1
  # The tree as a whole: its file names match the component id, and the entry it launches is there.
  appstreamcli validate-tree --no-net "$prefix" || status=1
else
  echo "appstreamcli not found: metainfo not validated"
fi
[ "$status" -eq 0 ] && echo "installed and validated"
exit "$status"
