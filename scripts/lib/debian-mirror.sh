# The Debian archive this machine's apt uses, for scripts that fetch from it by other means
# (apt-get source with a list of their own, debootstrap). Source it.

# Prints the first URI that the machine's apt configuration gives for SUITE (deb or deb-src), read
# as apt reads it: the deb822 stanzas of /etc/apt/sources.list.d/*.sources, then the one-line
# entries of /etc/apt/sources.list and sources.list.d/*.list. Fails, saying so, when there is none.
#     mirror="$(debian_mirror bookworm)"
debian_mirror() {
    local suite="$1" found
    found="$(
        {
            for file in /etc/apt/sources.list.d/*.sources; do
                [ -f "$file" ] || continue
                awk -v suite="$suite" '
                    function finish() {
                        if (types ~ /(^| )deb(-src)?( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "" && enabled)
                            { split(uris, u, " "); print u[1] }
                        types = suites = uris = ""; enabled = 1
                    }
                    BEGIN { enabled = 1 }
                    /^[[:space:]]*$/ { finish(); next }
                    /^#/ { next }
                    tolower($1) == "types:"   { $1 = ""; types = $0 }
                    tolower($1) == "suites:"  { $1 = ""; suites = $0 }
                    tolower($1) == "uris:"    { $1 = ""; uris = $0 }
                    tolower($1) == "enabled:" { enabled = (tolower($2) != "no") }
                    END { finish() }' "$file"
            done
            for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
                [ -f "$file" ] || continue
                # deb [options] URI SUITE COMPONENT...
                sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" \
                    | awk -v suite="$suite" '($1 == "deb" || $1 == "deb-src") && $3 == suite { print $2 }'
            done
        } | head -n 1
    )"
    if [ -z "$found" ]; then
        echo "no apt source for Debian '$suite' in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
        return 1
    fi
    echo "${found%/}"
}
