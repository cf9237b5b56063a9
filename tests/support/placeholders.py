"""The placeholders of the case runners' tables: "{NAME}" stands for a
value known only when the case runs (its temporary folder, say), and a
wildcard in an expected text for a part the case does not pin down."""

import re


def fill(text, values):
    """text with each "{NAME}" of values replaced by its value."""
    for name, value in values.items():
        text = text.replace("{%s}" % name, value)
    return text


def pattern(text, wildcards):
    """A regular expression for text, literal but for the wildcards: a
    mapping from each wildcard to the regular expression it stands for."""
    parts = re.split("(%s)" % "|".join(map(re.escape, wildcards)), text)
    return "".join(wildcards[part] if i % 2 else re.escape(part)
                   for i, part in enumerate(parts))
