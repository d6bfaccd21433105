# Reads a DBF file with dbfread, independently of the module's writer, and prints every
# record's non-blank values, one per line: "R<TAB>record<TAB>field<TAB>kind<TAB>value", kind one
# of str, int, float, date; then "COUNT<TAB>n". Text is decoded from code page 866.
import sys
from dbfread import DBF

table = DBF(sys.argv[1], encoding="cp866", char_decode_errors="strict", load=True)
for n, rec in enumerate(table.records):
    for name, value in rec.items():
        if value is None or (isinstance(value, str) and value == ""):
            continue
        if isinstance(value, bool):
            kind, text = "int", str(int(value))
        elif isinstance(value, int):
            kind, text = "int", str(value)
        elif isinstance(value, float):
            kind, text = "float", repr(value)
        elif isinstance(value, str):
            kind, text = "str", value.replace("\t", " ").replace("\n", " ")
        else:
            kind, text = "date", value.isoformat()
        print(f"R\t{n}\t{name}\t{kind}\t{text}")
print(f"COUNT\t{len(table.records)}")
