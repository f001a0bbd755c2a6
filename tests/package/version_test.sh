#!/bin/sh
# The version the build gives the product is the one the Debian changelog's newest entry and the
# metainfo's newest release carry: their formats want it written there too.
#     version_test.sh VERSION CHANGELOG METAINFO
set -eu
version="$1"
changelog="$(sed -n '1s/^olva (\([^)]*\)).*/\1/p' "$2")"
release="$(grep -m 1 '<release ' "$3" | sed -n 's/.*version="\([^"]*\)".*/\1/p')"
[ "$changelog" = "$version" ] || { echo "debian/changelog says $changelog, the build $version" >&2; exit 1; }
[ "$release" = "$version" ] || { echo "the metainfo's newest release is $release, the build's version $version" >&2; exit 1; }
