#!/usr/bin/env bash
# CTest: the program installed into a fresh prefix, as a desktop would meet it:
# a valid desktop entry, .krxc known by name and by content, a thumbnailer
# entry whose program is there, and the README's sample job run from the
# installed program with the installed post and sample.
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"; [ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$WORK"' EXIT
P="$WORK/prefix"
cmake --install "$BUILD" --prefix "$P" > "$WORK/install.log"
fail() { echo "install: $*"; exit 1; }

desktop-file-validate "$P/share/applications/corvane-quarix.desktop" || fail "desktop entry refused"
grep -q '^Exec=corvane-quarix %f$' "$P/share/applications/corvane-quarix.desktop" || fail "entry does not open a file"
[ -f "$P/share/icons/hicolor/scalable/apps/corvane-quarix.svg" ] || fail "no application icon"
app="$P/lib/corvane-quarix"
[ -x "$app/upgrade/CorvaneUpgrader" ] || fail "no upgrader beside the program"
[ -f "$app/Corvane_Universal_Reference_Guide.html" ] || fail "no Reference Guide beside the program"

entry="$P/share/thumbnailers/corvane-quarix.thumbnailer"
thumbnailer=$(sed -n 's/^TryExec=//p' "$entry")
[ -x "$P/bin/$thumbnailer" ] || fail "the thumbnailer entry names $thumbnailer, not in $P/bin"
grep -q '^MimeType=application/x-corvane-project;$' "$entry" || fail "thumbnailer entry lacks the type"

# The type by content (a file named otherwise) and by name.
update-mime-database "$P/share/mime" > /dev/null 2>&1
printf '\002\000\000\000\000\001\000\000' > "$WORK/saved-project"
head -c 196608 /dev/zero >> "$WORK/saved-project"
cp "$WORK/saved-project" "$WORK/part.krxc"
for f in part.krxc saved-project; do
  # As a GNOME desktop asks: through gio and the shared MIME database.
  type=$(XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS="$P/share:/usr/share" XDG_DATA_HOME="$WORK/none" xdg-mime query filetype "$WORK/$f" 2>/dev/null || true)
  [ "$type" = application/x-corvane-project ] || fail "xdg-mime takes $f for '$type'"
done
"$P/bin/$thumbnailer" -s 128 "$WORK/part.krxc" "$WORK/part.png" || fail "thumbnailer failed"
[ -s "$WORK/part.png" ] || fail "no picture written"

# Nothing of the build tree may be reached from the installed program.
examples="$P/share/doc/corvane-quarix/examples"
env -u DISPLAY -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH "$P/bin/corvane-quarix" --batch --toolpath_type kr2x \
  --params_xml "$examples/pocket2x_params.xml" --geom_dxf "$examples/pocket2x.dxf" \
  --post_template "$app/Posts/Post-MM/LinuxCNC_mm.krpst" \
  --post_output "$WORK/out.ngc" 2> "$WORK/job.log" || { cat "$WORK/job.log"; fail "sample job failed"; }
grep -q M30 "$WORK/out.ngc" || fail "no NC program from the installed program"
for lib in "$app/CorvaneUniversal" "$app"/Plugins/*.so "$app"/Plugins/ShapeBridge/*.so "$app/upgrade/CorvaneUpgrader"; do
  if ldd "$lib" | grep -q "not found"; then ldd "$lib"; fail "$lib misses a library"; fi
  if readelf -d "$lib" | grep -E 'R(UN)?PATH' | grep -q "$BUILD"; then fail "$lib keeps a build-tree path"; fi
done
echo "installed into $P: desktop entry, MIME type, thumbnailer and sample job all work"
