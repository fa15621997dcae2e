#!/usr/bin/env bash
# Lv2SchemaTest.sh BUNDLE: validates the bundle's description with sord_validate against
# the schemas of the LV2 standard's own bundles installed on this machine (lv2-dev).
set -euo pipefail
target=$1
command -v sord_validate >/dev/null || { echo "sord_validate is missing (package sordi)"; exit 1; }

schemas=()
for dir in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/*/lv2; do
    for bundle in "$dir"/*.lv2; do
        # The standard's own bundles describe themselves as such, and schemas.lv2 holds
        # the vocabularies they use (RDF, OWL, DOAP, FOAF); plug-ins beside them are left out.
        if [ -f "$bundle/manifest.ttl" ] && { grep -q 'lv2:Specification' "$bundle/manifest.ttl" || [ "${bundle##*/}" = schemas.lv2 ]; }; then
            schemas+=("$bundle"/*.ttl)
        fi
    done
done
[ ${#schemas[@]} -gt 0 ] || { echo "none of the LV2 standard's bundles found (package lv2-dev)"; exit 1; }

sord_validate "${schemas[@]}" "$target"/*.ttl 2>&1
