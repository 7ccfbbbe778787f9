"""Reads a CSV file with Python's own csv module and prints every record as
its field count followed by each field's bytes in hexadecimal, separated by
"|", so that a test can compare them with the texts it wrote."""
import csv
import sys

# latin-1 maps every byte to one character and back, so Windows-1252 bytes
# survive the round trip unchanged.
with open(sys.argv[1], newline="", encoding="latin-1") as f:
    for record in csv.reader(f):
        print("|".join([str(len(record))] + [x.encode("latin-1").hex() for x in record]))
