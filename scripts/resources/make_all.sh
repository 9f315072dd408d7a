#!/usr/bin/env bash
# Regenerates every committed resource under resources/ (icons, pictures, phrases, patterns, noise).
# The output is deterministic; commit what changes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python3 "$here/make_icons.py"
python3 "$here/make_pictures.py"
python3 "$here/make_phrases.py"
python3 "$here/make_patterns.py"
"$here/make_noise.sh"
