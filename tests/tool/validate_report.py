#!/usr/bin/env python3
"""Checks that a document written by obj-inspect --json follows the schema.

Usage: validate_report.py SCHEMA DOCUMENT. Exits 0 when it does; otherwise
prints each violation with its place in the document and exits 1."""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    # The document must be UTF-8 whatever the names were.
    with open(sys.argv[2], "rb") as f:
        document = json.loads(f.read().decode("utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
    for error in errors:
        place = "/".join(str(p) for p in error.absolute_path)
        print(f"{place or '(document)'}: {error.message}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
