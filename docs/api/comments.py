#!/usr/bin/env python3
"""Doxygen's input filter for Varnel's headers, which are written with plain // comments.

It changes no header, only what Doxygen reads: a block of // lines directly above a declaration
documents it, a // comment after a member on its line documents that member, and the header's
opening comment documents the file and the class it names ("TVarnel: ..."). The opening comment
is repeated as a block at the end, so every other line keeps its number in Doxygen's warnings.
"""
import re
import sys

lines = open(sys.argv[1], encoding="utf-8").read().split("\n")


def text_of(comment):
    body = comment.lstrip()[2:]
    return body[1:] if body.startswith(" ") else body


start = next((k for k, line in enumerate(lines) if line.startswith("//")), None)
opening = []
if start is not None and all(not l.strip() or l.startswith("#pragma") for l in lines[:start]):
    end = start
    while end < len(lines) and lines[end].startswith("//"):
        opening.append(text_of(lines[end]))
        end += 1
    body_from = end
else:
    body_from = 0

declaration = re.compile(r"^\s*(?!//|#|public:|private:|protected:|\}|$)\S")
trailing = re.compile(r"^(\s*[^/\"]*?[;,]\s*)//(?!/)\s?(.*)$")
out = lines[:body_from]
i = body_from
while i < len(lines):
    line = lines[i]
    if line.lstrip().startswith("//") and not line.lstrip().startswith("///"):
        j = i
        while j < len(lines) and lines[j].lstrip().startswith("//"):
            j += 1
        documents = j < len(lines) and declaration.match(lines[j]) is not None
        out.extend(l.replace("//", "///", 1) if documents else l for l in lines[i:j])
        i = j
        if documents:
            # The declarations right under the comment, up to a blank line, share it: a group.
            k = j
            while k < len(lines) and declaration.match(lines[k]) and lines[k].rstrip().endswith((";", "}")) \
                    and lines[k].count("{") == lines[k].count("}"):
                k += 1
            if k - j > 1:
                out[-1] += "  ///@{"
                out.extend(lines[j:k - 1])
                out.append(lines[k - 1] + "  ///@}")
                i = k
        continue
    match = trailing.match(line)
    if match and not line.lstrip().startswith("#"):
        line = match.group(1) + "///< " + match.group(2)
    out.append(line)
    i += 1

if opening:
    def block(command):
        return ["/** " + command] + [" * " + l.replace("*/", "* /") for l in opening] + [" */"]
    out += block("@file")
    named = re.match(r"(\w+): ", opening[0])
    if named:
        kind = "struct" if re.search(r"^struct\s+(\w+\s+)?" + named.group(1) + r"\b", "\n".join(lines), re.M) else "class"
        if re.search(r"^(class|struct)\s+(\w+\s+)?" + named.group(1) + r"\b", "\n".join(lines), re.M):
            out += block("@" + kind + " varnel::" + named.group(1))
sys.stdout.write("\n".join(out))
