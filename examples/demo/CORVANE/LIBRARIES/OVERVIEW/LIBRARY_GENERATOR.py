# OVERVIEW generator: number parsing for values that may be "NA".


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return 0.0
