"""The product's facts (version, plug-in URI, artefact folder, package names) as the build wrote
them into olva-facts.env, whose path OLVA_FACTS names: CTest sets it for the tests it runs."""
import os
import sys


def facts(path=None):
    path = path or os.environ.get("OLVA_FACTS")
    if not path:
        sys.exit("OLVA_FACTS names no facts file: point it at BUILD_DIR/olva-facts.env")
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
