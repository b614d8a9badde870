#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The keyer speaks Swedish: every text it shows or prints of its own choosing
# is Swedish. A handful of texts are fixed in English by the keyer's design
# (the box titles "Error" and "Information", the settings file's "Couldn't
# open the file", the heading "BRIVANO by QUANDREL", and the "command
# failed." that ends a facility failure); they are listed here and nowhere
# else. Every other string literal of the
# sources, and every line the launcher and the installer show, is checked for
# English words. Literals that are no message (class names, formats, file
# names, assertions for the developer) have no English words to trip over.
#   messages_test.sh [SOURCE_DIR]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1

# The English texts the design gives, whole or (the facility failures) as the
# ending that follows the keyer's own Swedish words.
fixed_texts=("Error" "Information" "Couldn't open the file" "BRIVANO by QUANDREL")
fixed_ending="command failed."

# Words of an English message that no Swedish sentence of the keyer uses.
english='the|is|are|not|no|cannot|can|could|couldn|failed|fails|unable|invalid|missing|please|error|warning|file|folder|settings|save|saved|open|opened|found|use|with|of|to|and|was|there|started|keyer|facility|display|connection|drawing|keyboard|query|for|on|at|by|from|be|has|have|this|that|which|when|lost|busy|again|try'

# The string literals of the program's sources, one a line as FILE:LINE:TEXT,
# without comments, includes and static_assert's notes for the developer.
literals() {
  perl -0777 -ne '
    my $file = $ARGV;
    my $src = $_;
    # Comments out, keeping the line count.
    $src =~ s{//[^\n]*}{}g;
    $src =~ s{/\*.*?\*/}{ my $c = $&; $c =~ tr/\n//cd; $c }gse;
    $src =~ s{static_assert\s*\(.*?"\s*\);}{ my $c = $&; $c =~ tr/\n//cd; $c }gse;
    $src =~ s{^[ \t]*#[ \t]*include[^\n]*}{}gm;
    while ($src =~ /(?:u8|u|L)?"((?:[^"\\\n]|\\.)*)"/g) {
      my $text = $1;
      my $line = 1 + (substr($src, 0, $-[0]) =~ tr/\n//);
      print "$file:$line:$text\n";
    }
  ' "$@"
}

# The lines a user reads from the launcher: its echo texts.
launcher_lines() {
  grep -n 'echo ' "$1" | sed -E "s|^([0-9]+):.*echo \"([^\"]*)\".*|$1:\\1:\\2|"
}

# The installer's own texts in Swedish: each LangString of the Swedish
# language. (The English language's are English by design.)
installer_lines() {
  grep -n 'LangString .* \${LANG_SWEDISH} ' "$1" | sed -E "s|^([0-9]+):.*\"([^\"]*)\"[^\"]*$|$1:\\1:\\2|"
}

# check_texts < FILE:LINE:TEXT lines: prints each English one; counts them
# all in $checked and sets $english_found.
check_texts() {
  local entry text fixed
  checked=0
  english_found=0
  while IFS= read -r entry; do
    text=${entry#*:*:}
    checked=$((checked + 1))
    [[ "$text" == /* ]] && continue # a path
    for fixed in "${fixed_texts[@]}"; do
      # A box's text as such, or its title before the text on standard error.
      [[ "$text" == "$fixed" || "$text" == "$fixed: %s\\n" ]] && continue 2
    done
    [[ "$text" == *"$fixed_ending" ]] && text=${text%"$fixed_ending"}
    # Command-line options are names, not words of a message.
    text=$(sed -E 's/--[a-z][a-z-]*//g' <<<"$text")
    if grep -qiwE "$english" <<<"$text"; then
      echo "English: $entry"
      english_found=1
    fi
  done
}

failed=0
# The check sees what it should: planted English messages are caught, the
# design's own texts and Swedish ones pass.
planted=$(mktemp -d /tmp/brivano-messages.XXXXXX)
trap 'rm -rf "$planted"' EXIT
cat >"$planted/planted.cpp" <<'CPP'
void Planted() {
  ShowMessageBox(u"Information", u"Couldn't open the file");  // "Error"
  ShowMessageBox(u"Information", u"Det gick inte att spara filen");
  RequireFacility(false, u"Start av ritfunktionen: command failed.");
}
CPP
check_texts < <(literals "$planted/planted.cpp") >/dev/null
((english_found == 0 && checked == 5)) || { echo "the check flags Swedish or fixed texts"; failed=1; }
for message in "Couldn't save the file" "Drawing facility start command failed." \
  "brivano: HOME is not set"; do
  printf 'x(u"%s");\n' "$message" >"$planted/planted.cpp"
  check_texts < <(literals "$planted/planted.cpp") >/dev/null
  ((english_found == 1)) || { echo "the check misses the English message \"$message\""; failed=1; }
done

check_texts < <(
  mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' -o -name '*.hpp' | grep -v miniaudio | sort)
  literals "${sources[@]}"
  launcher_lines packaging/brivano-launcher.sh
  installer_lines packaging/windows/brivano.nsi
)
((english_found == 0)) || failed=1
((checked > 100)) || { echo "only $checked texts found: the extraction is broken"; failed=1; }
((failed == 0)) && echo "messages: $checked texts, none English beyond the fixed ones"
exit "$failed"
