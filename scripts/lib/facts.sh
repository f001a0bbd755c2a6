# The product's facts (version, plug-in URI, artefact folder, package names) as a build folder's
# configuration wrote them into its olva-facts.env. Source it, then:
#     version="$(fact BUILD_DIR OLVA_VERSION)"
fact() {
    local file="$1/olva-facts.env" value
    [ -f "$file" ] || { echo "no $file: configure $1 first (scripts/build or scripts/build-windows)" >&2; return 1; }
    value="$(sed -n "s/^$2=//p" "$file")"
    [ -n "$value" ] || { echo "no $2 in $file" >&2; return 1; }
    echo "$value"
}
