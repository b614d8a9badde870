#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The keyer speaks Swedish: every text it shows or prints of its own choosing
# is Swedish. A handful of texts are fixed in English by the keyer's design
# (the box titles "Error" and "Information", the settings file's "Couldn't
# open the file", the heading "BRIVANO by QUANDREL", and the "command
# failed." that ends a facility failure);
# they are listed here and nowhere else. Every other string literal of the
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

failed=0
checked=0
while IFS= read -r entry; do
  text=${entry#*:*:}
  checked=$((checked + 1))
  [[ "$text" == /* ]] && continue # a path
  for fixed in "${fixed_texts[@]}"; do
    # A box's text as such, or its title before the text on standard error.
    [[ "$text" == "$fixed" || "$text" == "$fixed: %s\\n" ]] && continue 2
  done
  [[ "$text" == *"$fixed_ending" ]] && text=${text%"$fixed_ending"}
  if grep -qiwE "$english" <<<"$text"; then
    echo "English: $entry"
    failed=1
  fi
done < <(
  mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' -o -name '*.hpp' | grep -v miniaudio | sort)
  literals "${sources[@]}"
  launcher_lines packaging/brivano-launcher.sh
  installer_lines packaging/windows/brivano.nsi
)

# The check sees what it should: a planted English message is caught.
if ! grep -qiwE "$english" <<<"Couldn't save the file"; then
  echo "the word list misses an English message"
  failed=1
fi
((checked > 100)) || { echo "only $checked texts found: the extraction is broken"; failed=1; }
((failed == 0)) && echo "messages: $checked texts, none English beyond the fixed ones"
exit "$failed"
