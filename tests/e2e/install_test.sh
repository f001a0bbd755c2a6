#!/usr/bin/env bash
# Installs into a temporary prefix and loads the installed VST3 and LV2 from there
# through JUCE's hosting classes.
#     install_test.sh BUILD_DIR BUILD_TYPE HOST_TEST_EXECUTABLE
# OLVA_HOST_TESTS_PRELOAD, when set, is preloaded into the host alone: a sanitizer's runtime, for
# an uninstrumented host loading a sanitizer build's plug-ins.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/scripts/lib/facts.sh"
build_dir="$1"
build_type="$2"
host_tests="$3"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

OLVA_BUILD_DIR="$build_dir" OLVA_BUILD_TYPE="$build_type" "$root/scripts/install" --no-build --prefix "$prefix"

test -x "$prefix/bin/olva"
for installed in share/applications/org.olva_audio.Olva.desktop share/metainfo/org.olva_audio.Olva.metainfo.xml \
                 share/icons/hicolor/scalable/apps/org.olva_audio.Olva.svg share/icons/hicolor/48x48/apps/org.olva_audio.Olva.png \
                 share/man/man1/olva.1 share/man/man1/olva-render.1 \
                 share/doc/olva/README.md share/doc/olva/USING.md share/doc/olva/examples/olva.conf \
                 share/doc/olva/examples/filter-chain.conf share/olva/presets/Slapback.olva \
                 "share/vst3/presets/Olva Audio/olva/Slapback.vstpreset" lib/lv2/olva.lv2/presets.ttl; do
    test -f "$prefix/$installed" || { echo "install_test: $installed is missing" >&2; exit 1; }
done
[ "$("$prefix/bin/olva-render" --version)" = "olva-render $(fact "$build_dir" OLVA_VERSION)" ]
# The man pages say what --help cannot.
for page in olva olva-render; do
    for section in "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        grep -qx "\.SH \"\?$section\"\?" "$prefix/share/man/man1/$page.1" || { echo "install_test: $page(1) has no $section" >&2; exit 1; }
    done
done
LD_PRELOAD="${OLVA_HOST_TESTS_PRELOAD:-}" "$host_tests" "$prefix/lib/vst3/olva.vst3" "$prefix/lib/lv2/olva.lv2"
