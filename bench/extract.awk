# The extraction as a user would script it, for GNU awk in a GBK locale
# (LC_ALL=zh_CN.GBK), where length and substr count characters:
#
#   gawk -v first=2 -v last='*' -v column=3 -v count='*' -v prefix=out/ \
#        -f extract.awk FILE...
#
# Lines end with CR or CR LF; a lone LF stays in the line. Lines first to
# last (or to the end) are selected, and from each the characters column to
# column + count - 1 (or to the end of the line), followed by CR LF, go to
# prefix + the file's name. Reading a file stops after its last selected line.

BEGIN {
  RS = "\r\n?"
  ORS = "\r\n"
}

FNR == 1 {
  if (out != "") close(out)
  name = FILENAME
  sub(/.*\//, "", name)
  out = prefix name
}

FNR < first { next }

{
  if (count == "*") print substr($0, column) > out
  else print substr($0, column, count) > out
}

last != "*" && FNR >= last + 0 { nextfile }
