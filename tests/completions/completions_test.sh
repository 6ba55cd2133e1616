#!/usr/bin/env bash
# The shell completions in the shells users have: bash with bash-completion
# (the function it registers, called as bash calls it), fish (its own
# `complete -C`) and zsh (typed into an interactive zsh under tmux, Tab and
# all).
#   tests/completions/completions_test.sh DOCS_DIR
# DOCS_DIR holds the generated tessaly-flow.bash, _tessaly-flow and
# tessaly-flow.fish.
set -euo pipefail
docs=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-completions.XXXXXX")
tmux_socket=tessaly-completions-$$
cleanup() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# sort --dir offers folders, not files.
mkdir -p "$work/here/inbox" "$work/here/invoices"
touch "$work/here/input.txt"
cd "$work/here"

passed=0
failed=0
check() {
  local shell=$1 line=$2 expected=$3 unexpected=$4 offered=$5 word
  local ok=true
  for word in $expected; do
    grep -qxF -- "$word" <<<"$offered" || { ok=false; echo "$shell: '$line' does not offer $word" >&2; }
  done
  for word in $unexpected; do
    if grep -qxF -- "$word" <<<"$offered"; then
      ok=false
      echo "$shell: '$line' offers $word" >&2
    fi
  done
  if $ok; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf '%s offered:\n%s\n' "$shell" "$offered" >&2
  fi
}

subcommands="ui run daemon sort cron mcp test help"
workflows="recipe_kb1_corvane recipe_ka2_pellam recipe_kb2_ecom recipe_kc1_skarn recipe_rk1_tunnel"
# A command line up to the cursor, what it must offer, what it must not.
cases=(
  "tessaly-flow |$subcommands|--help"
  "tessaly-flow da|daemon|ui"
  "tessaly-flow -|-h --help -V --version|ui"
  "tessaly-flow ui --|--help --port|--dir --version"
  "tessaly-flow ui -p 80 --|--help|"
  "tessaly-flow run |$workflows|ui"
  "tessaly-flow run recipe_kb2|recipe_kb2_ecom|recipe_kb1_corvane"
  "tessaly-flow run -p {} |$workflows|"
  "tessaly-flow run recipe_kb1_corvane |||$workflows"
  "tessaly-flow sort --dir in|inbox/ invoices/|input.txt"
  "tessaly-flow cron -|-h --help|--port --dir"
  "tessaly-flow help c|cron|ui"
)

# --- bash ----------------------------------------------------------------------
bash_offers() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    registered=$(complete -p tessaly-flow) || exit 1
    [[ $registered == *"-F _tessaly_flow"* ]] || exit 1
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tessaly_flow tessaly-flow "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    # bash shows a folder with a slash (compopt -o filenames).
    for word in "${COMPREPLY[@]}"; do
      if [[ -d $word ]]; then echo "$word/"; else echo "$word"; fi
    done
  ' bash "$docs/tessaly-flow.bash" "$1"
}

# --- fish ----------------------------------------------------------------------
fish_offers() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$docs/tessaly-flow.fish" "$1" |
    cut -f1
}

# --- zsh -----------------------------------------------------------------------
tmux_zsh() { tmux -L "$tmux_socket" "$@"; }
pane() { tmux_zsh capture-pane -p -t zsh; }
# The screen once it shows $1 and has not changed for $2 tenths of a
# second (at most 6 s): zsh may take a moment on a busy machine.
settled_pane() {
  local before="" after="" unchanged=0
  for _ in $(seq 1 60); do
    sleep 0.1
    after=$(pane)
    if [[ "$after" == "$before" && "$after" == *"$1"* ]]; then
      unchanged=$((unchanged + 1))
      ((unchanged < $2)) || break
    else
      unchanged=0
    fi
    before=$after
  done
  printf '%s\n' "$after"
}
# Types the line and Tab twice (the first may only fill in what the
# candidates share; zsh reads the keys in order), then reads the screen: the
# listing below the prompt, or the word zsh filled in.
zsh_offers() {
  local line=$1 after
  tmux_zsh send-keys -t zsh C-c
  tmux_zsh send-keys -t zsh "clear" Enter
  settled_pane "%" 1 >/dev/null
  tmux_zsh send-keys -t zsh -l "$line"
  tmux_zsh send-keys -t zsh Tab Tab
  after=$(settled_pane "$line" 4)
  # Words of the listing ("ui -- Launch ...": the first word of each entry)
  # and the words of the edited line itself.
  sed -e 's/ -- .*//' <<<"$after" | tr ' ' '\n' | sed '/^$/d; /^%$/d'
}
start_zsh() {
  tmux_zsh new-session -d -s zsh -x 220 -y 60 \
    "env -i HOME=$work TERM=xterm PATH=/usr/bin:/bin zsh -f"
  tmux_zsh send-keys -t zsh "PS1='%% '; fpath=($docs \$fpath); autoload -Uz compinit; compinit -u -D" Enter
  tmux_zsh send-keys -t zsh "zstyle ':completion:*' list-separator ''; print zsh-ready" Enter
  for _ in $(seq 1 100); do
    if pane | grep -qx 'zsh-ready'; then
      # One completion first, so that the cases do not wait for zsh to load
      # its completion functions.
      zsh_offers "tessaly-flow " >/dev/null
      return
    fi
    sleep 0.1
  done
  echo "zsh did not start:" >&2
  pane >&2
  return 1
}

for shell in bash fish zsh; do
  if [[ $shell == zsh ]]; then start_zsh; fi
  for entry in "${cases[@]}"; do
    IFS='|' read -r line expected unexpected <<<"$entry"
    case $shell in
      bash) offered=$(bash_offers "$line") ;;
      fish) offered=$(fish_offers "$line") ;;
      zsh) offered=$(zsh_offers "$line") ;;
    esac
    # zsh completes a sole candidate in place: the line then holds it.
    check "$shell" "$line" "$expected" "$unexpected" "$offered"
  done
done

echo "completions: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
