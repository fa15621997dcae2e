#!/usr/bin/env bash
# Lv2SchemaTest.sh BUNDLE: validates the bundle's description with sord_validate against
# the schemas of the LV2 specification bundles installed on this machine (lv2-dev).
set -euo pipefail
bundle=$1
command -v sord_validate >/dev/null || { echo "sord_validate is missing (package sordi)"; exit 1; }

schemas=()
for dir in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/*/lv2; do
    for spec in "$dir"/*.lv2; do
        # The specifications describe themselves as such, and schemas.lv2 holds the
        # vocabularies they use (RDF, OWL, DOAP, FOAF); plug-ins beside them are left out.
        if [ -f "$spec/manifest.ttl" ] && { grep -q 'lv2:Specification' "$spec/manifest.ttl" || [ "${spec##*/}" = schemas.lv2 ]; }; then
            schemas+=("$spec"/*.ttl)
        fi
    done
done
[ ${#schemas[@]} -gt 0 ] || { echo "no LV2 specification bundles found (package lv2-dev)"; exit 1; }

sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1
