# Prints the paragraphs of a Debian machine-readable copyright file that cover
# the files a program was built from, then the stand-alone License paragraphs
# they refer to, all as Debian wrote them.
#   awk -v include=ERE [-v exclude=ERE] -f dep5.awk debian/copyright
# A Files paragraph is taken when one of its patterns matches include and not
# exclude.
BEGIN { RS = ""; FS = "\n"; wanted_count = 0; printed = 0 }

# Paragraphs come out as they went in: separated by one empty line.
function emit(text) { if (printed++) print ""; print text }

$1 ~ /^Files:/ {
  taken = 0
  for (i = 1; i <= NF; i++) {
    line = $i
    if (i == 1) sub(/^Files:[ \t]*/, "", line)
    else if (line !~ /^[ \t]/) break
    n = split(line, patterns, /[ \t]+/)
    for (k = 1; k <= n; k++) {
      if (patterns[k] == "") continue
      if (patterns[k] ~ include && !(exclude != "" && patterns[k] ~ exclude)) taken = 1
    }
  }
  if (!taken) next
  emit($0)
  # A License line without text of its own names paragraphs printed below.
  for (i = 1; i <= NF; i++) {
    if ($i !~ /^License:/) continue
    if (i < NF && $(i + 1) ~ /^[ \t]/) break
    names = $i
    sub(/^License:[ \t]*/, "", names)
    gsub(/[ \t]+(and|or)[ \t]+|,[ \t]*/, " ", names)
    n = split(names, list, /[ \t]+/)
    for (k = 1; k <= n; k++)
      if (list[k] != "" && !(list[k] in wanted)) { wanted[list[k]] = 1; order[++wanted_count] = list[k] }
    break
  }
  next
}

$1 ~ /^License:/ {
  name = $1
  sub(/^License:[ \t]*/, "", name)
  standalone[name] = $0
}

END {
  for (k = 1; k <= wanted_count; k++) {
    if (!(order[k] in standalone)) { print "dep5.awk: no License paragraph " order[k] > "/dev/stderr"; exit 1 }
    emit(standalone[order[k]])
  }
}
