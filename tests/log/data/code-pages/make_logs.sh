#!/bin/sh
# Makes the CSV logs of the code-page tests (the log's and the tool's): each
# cpNNNN.utf8.csv, a header and two rows as a lab of that language would log
# them, in UTF-8, is converted by iconv into code page NNNN as
# cpNNNN/Tag_Read_20260309.csv. iconv shares no code with the program's
# converters. Run it from anywhere; it rewrites the files beside itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for source in "$here"/cp*.utf8.csv; do
  name=$(basename "$source" .utf8.csv)
  mkdir -p "$here/$name"
  iconv -f UTF-8 -t "CP${name#cp}" "$source" > "$here/$name/Tag_Read_20260309.csv"
done
