"""A small inventory report with findings on purpose: try `tidewright check samples`."""

import json
import sys

DEFAULT_PATH = "inventory.json"


def load_items(path):
    with open(path, encoding="utf-8") as handle:
        data = json.load(handle)
    return data["items"]


def total(items):
    t = 0
    for item in items:
        t += item["price"] * item["count"]
    return t


def report(items, out=sys.stdout):
    """Print one line per item and the total value of the stock."""
    for item in items:
        print(f"{item['name']:<30} {item['count']:>5} x {item['price']:>8.2f} = {item['count'] * item['price']:>10.2f}", file=out)
    print(f"total: {total(items):.2f}", file=out)


if __name__ == "__main__":
    report(load_items(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_PATH))
