# Parses a CSV export with Python's csv module (separator ";") and prints every
# row's fields joined by "|", one row per line.
import csv
import sys

with open(sys.argv[1], newline="", encoding="latin-1") as f:
    for row in csv.reader(f, delimiter=";"):
        sys.stdout.write("|".join(row) + "\n")
