#!/usr/bin/env bash
# Keeps the engine folders free of the editor: no file of sampler, modulation, effects or performance may
# include, itself or through the project headers it includes, a JUCE module that brings in the GUI or a
# file of the editor's folders. The README's "Working on it" lists which folder may include which.
# Exits non-zero and names each offending chain when one is found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="$root/source"

engine_folders=(sampler modulation effects performance)
gui_modules='juce_gui_basics|juce_gui_extra|juce_audio_utils|juce_audio_processors|juce_opengl'
gui_folders='editor|controls|panels|browser|soundeditor'

# What a Part itself has the engine draw: the sampler sound owns the thumbnail the sound editor shows.
allowed=("sampler/QVSamplerSound.cpp:juce_audio_utils")

declare -A seen
failures=0

is_allowed() {
    local entry
    for entry in "${allowed[@]}"; do
        [ "$entry" = "$1:$2" ] && return 0
    done
    return 1
}

# check FILE CHAIN: walks FILE's project includes depth-first, reporting GUI includes with their chain.
check() {
    local file="$1" chain="$2"
    local line module header

    while IFS= read -r line; do
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<($gui_modules)/ ]]; then
            module="${BASH_REMATCH[1]}"
            if ! is_allowed "$file" "$module"; then
                echo "GUI module $module reached through: $chain" >&2
                failures=$((failures + 1))
            fi
        elif [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"(($gui_folders)/[^\"]+)\" ]]; then
            echo "editor file ${BASH_REMATCH[1]} reached through: $chain" >&2
            failures=$((failures + 1))
        elif [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z]+/[^\"]+)\" ]]; then
            header="${BASH_REMATCH[1]}"
            if [ -f "$source_dir/$header" ] && [ -z "${seen[$header]:-}" ]; then
                seen[$header]=1
                check "$header" "$chain -> $header"
            fi
        fi
    done < "$source_dir/$file"
}

for folder in "${engine_folders[@]}"; do
    while IFS= read -r path; do
        file="${path#"$source_dir"/}"
        seen=()
        seen[$file]=1
        check "$file" "$file"
    done < <(find "$source_dir/$folder" -name '*.h' -o -name '*.cpp' | sort)
done

if [ "$failures" -gt 0 ]; then
    echo "$failures GUI include(s) in the engine folders" >&2
    exit 1
fi

echo "The engine folders include no GUI header and no editor file."
