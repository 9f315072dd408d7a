#!/usr/bin/env bash
# Two checks of the includes under source/, both against the README's "Working on it":
# - every project include of every folder is one that the README's table of which folder may include which
#   allows (the table is read from README.md, so the two cannot drift apart);
# - the engine folders stay free of the editor: no file of sampler, modulation, effects or performance may
#   include, itself or through the project headers it includes, a JUCE module that brings in the GUI or a
#   file of the editor's folders.
# Exits non-zero and names each offending include or chain when one is found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="$root/source"
readme="$root/README.md"

failures=0

#==============================================================================
# The table: "| folder | may include |", then one row per line. A row names its folders in backticks; its
# second cell names in backticks the folders they may include, or says "every folder" or "nothing". Any
# other text is explanation.
source_folders=()
while IFS= read -r path; do
    source_folders+=("$(basename "$path")")
done < <(find "$source_dir" -mindepth 1 -maxdepth 1 -type d | sort)

# contains VALUE ITEM...: whether VALUE is one of the items.
contains() {
    local value="$1" item
    shift
    for item in "$@"; do
        [ "$item" = "$value" ] && return 0
    done
    return 1
}

is_source_folder() { contains "$1" "${source_folders[@]}"; }

# table_error LINE MESSAGE (LINE may be empty)
table_error() {
    echo "README.md:${1:+$1:} $2" >&2
    failures=$((failures + 1))
}

declare -A may_include # folder -> " a b c " (the folders it may include), or "*" for every folder
in_table=0
number=0
while IFS= read -r line; do
    number=$((number + 1))
    line="${line#"${line%%[![:space:]]*}"}"

    if [ "$in_table" -eq 0 ]; then
        [[ "$line" =~ ^\|[[:space:]]*folder[[:space:]]*\|[[:space:]]*may\ include[[:space:]]*\|$ ]] && in_table=1
        continue
    fi

    [[ "$line" == \|* ]] || break
    [[ "$line" =~ ^[|:[:space:]-]+$ ]] && continue

    IFS='|' read -r _ folders_cell allowed_cell extra_cells <<< "$line"
    mapfile -t folders < <(grep -o "\`[^\`]*\`" <<< "$folders_cell" | tr -d "\`")
    mapfile -t allowed < <(grep -o "\`[^\`]*\`" <<< "$allowed_cell" | tr -d "\`")

    if [ "${#folders[@]}" -eq 0 ] || [ -n "${extra_cells//[[:space:]]/}" ]; then
        table_error "$number" "a row of the include table must name its folders in backticks: $line"
        continue
    fi

    if [ "${#allowed[@]}" -gt 0 ]; then
        value=" ${allowed[*]} "
    elif [[ "$allowed_cell" =~ ^[[:space:]]*every\ folder ]]; then
        value="*"
    elif [[ "$allowed_cell" =~ ^[[:space:]]*nothing ]]; then
        value=" "
    else
        table_error "$number" "the include table's second cell names no folder and says neither \"every folder\" nor \"nothing\": $line"
        continue
    fi

    for name in "${allowed[@]}"; do
        is_source_folder "$name" || table_error "$number" "the include table names \`$name\`, which is no folder of source/"
    done

    for folder in "${folders[@]}"; do
        if ! is_source_folder "$folder"; then
            table_error "$number" "the include table has a row for \`$folder\`, which is no folder of source/"
        elif [ -n "${may_include[$folder]:-}" ]; then
            table_error "$number" "the include table has a second row for \`$folder\`"
        else
            may_include[$folder]="$value"
        fi
    done
done < "$readme"

if [ "$in_table" -eq 0 ]; then
    table_error "" "no table \"| folder | may include |\""
fi

for folder in "${source_folders[@]}"; do
    [ -n "${may_include[$folder]:-}" ] || table_error "" "the include table has no row for source/$folder"
done

# Every quoted include of a source folder's file that names another source folder.
for folder in "${source_folders[@]}"; do
    permitted="${may_include[$folder]:-}"
    [ -z "$permitted" ] || [ "$permitted" = "*" ] && continue

    while IFS= read -r hit; do
        file="${hit%%:*}"
        rest="${hit#*:}"
        line_number="${rest%%:*}"
        [[ "$rest" =~ \"([a-z]+)/[^\"]*\" ]] || continue
        target="${BASH_REMATCH[1]}"
        header="${BASH_REMATCH[0]}"

        if [ "$target" != "$folder" ] && is_source_folder "$target" && [[ "$permitted" != *" $target "* ]]; then
            echo "${file#"$root"/}:$line_number includes $header, but the README's table does not let $folder include $target" >&2
            failures=$((failures + 1))
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$source_dir/$folder" \
                 --include='*.h' --include='*.cpp' | sort -t: -k1,1 -k2,2n)
done

#==============================================================================
# The engine folders: no GUI module and no editor file, directly or through the project headers included.
engine_folders=(sampler modulation effects performance)
gui_modules='juce_gui_basics|juce_gui_extra|juce_audio_utils|juce_audio_processors|juce_opengl'
gui_folders='editor|controls|panels|browser|soundeditor'

# What a Part itself has the engine draw: the sampler sound owns the thumbnail the sound editor shows.
allowed_gui=("sampler/QVSamplerSound.cpp:juce_audio_utils")

declare -A seen

# check FILE CHAIN: walks FILE's project includes depth-first, reporting GUI includes with their chain.
check() {
    local file="$1" chain="$2"
    local line module header

    while IFS= read -r line; do
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<($gui_modules)/ ]]; then
            module="${BASH_REMATCH[1]}"
            if ! contains "$file:$module" "${allowed_gui[@]}"; then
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
    echo "$failures include problem(s): see README.md, \"Working on it\"" >&2
    exit 1
fi

echo "Every include follows the README's table, and the engine folders include no GUI header and no editor file."
