#!/usr/bin/env python3
"""Doxygen's input filter for Varnel's headers, which are written with plain // comments.

It changes no header, only what Doxygen reads, and every line keeps its number, so that Doxygen's
warnings name the header's own lines:
- a block of // lines directly above a declaration (or a #define) documents it; comments inside a
  function's body stay plain;
- the one-line declarations right under it, up to a blank line or anything else, share it (a
  getter and its setter, say): each after the first is given the text on its own line, so the
  reference keeps the header's order; a destructor or a deleted or defaulted function ends the
  group;
- a // comment after a declaration on its line documents that member or enumerator (after any text
  it shares), with the // lines aligned under it as its continuation;
- the header's opening comment documents the file and the class it names ("TVarnel: ..."); it is
  repeated as a block at the end.
The comments are plain text, not markup: outside `code`, a "<" that would open an HTML tag and a
"#", "@" or "\\" before a word (a link or a command to Doxygen) are escaped, and indented lines that
are no list, nor a list item's continuation, keep their line breaks.
"""
import re
import sys

lines = open(sys.argv[1], encoding="utf-8").read().split("\n")

# The standard library's templates specialised for our types (std::numeric_limits) are the
# library's to document: they are blanked, lines kept, so Doxygen never sees a scope it lacks.
for k in range(len(lines) - 1):
    if lines[k].startswith("template <>") and " std::" in lines[k + 1]:
        end = k + 1
        while end < len(lines) and not lines[end].startswith("};"):
            end += 1
        for blank in range(k - 1 if k and lines[k - 1].startswith("//") else k, min(end + 1, len(lines))):
            lines[blank] = ""


def split_comment(line):
    """The line's code and the text after its // (None without one), skipping strings."""
    quote = None
    k = 0
    while k < len(line):
        c = line[k]
        if quote:
            if c == "\\":
                k += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif line.startswith("//", k):
            return line[:k], line[k + 2:]
        k += 1
    return line, None


def plain(text):
    parts = text.split("`")
    parts[::2] = [re.sub(r"(<(?=[A-Za-z/])|[#@\\](?=[A-Za-z]))", r"\\\1", p) for p in parts[::2]]
    return "`".join(parts)


def preformatted(texts):
    """Runs of lines indented by two or more (a table, formulas, an example) keep their lines, but
    for a run holding a list item ("- ", "* ", "+ ", "1. ") or continuing the item on the line
    above it, which Markdown lays out itself."""
    item = re.compile(r"\s*([-*+]|\d+\.)\s")
    texts, k = list(texts), 0
    while k < len(texts):
        e = k
        while e < len(texts) and re.match(r"  +\S", texts[e]):
            e += 1
        if e > k and not (k > 0 and item.match(texts[k - 1])) and not any(item.match(t) for t in texts[k:e]):
            texts[k] = "<pre>" + texts[k]  # apart: the run may be one line
            texts[e - 1] += "</pre>"
        k = max(e, k + 1)
    return texts


def text_of(comment):
    body = comment.lstrip()[2:]
    return plain(body[1:] if body.startswith(" ") else body)


# Where each line starts: in a scope that holds declarations (the file, a namespace, class, struct,
# union or enum body) or in code (a function's body, an initializer). head: the code since the last
# brace or semicolon, which tells what a brace opens.
in_code = []
stack, head = [], ""
for line in lines:
    in_code.append(bool(stack) and not stack[-1])
    code = re.sub(r"\"(\\.|[^\"\\])*\"|'(\\.|[^'\\])*'", "\"\"", split_comment(line)[0])
    if code.lstrip().startswith("#"):
        continue
    for c in code:
        if c == "{":
            scope = re.search(r"\b(namespace|class|struct|union|enum)\b|^\s*extern\b", head)
            stack.append(bool(scope) and "(" not in head and not (stack and not stack[-1]))
        elif c == "}" and stack:
            stack.pop()
        if c in "{};":
            head = ""
        else:
            head += c
    head += " "

declaration = re.compile(r"^\s*(?!//|#(?!define\b)|public:|private:|protected:|static_assert\b|\}|$)\S")
# Never in a group: a destructor, a deleted or defaulted function.
alone = re.compile(r"~\w+\s*\(|=\s*(delete|default)\s*;")
tool_marks = re.compile(r"\s*(NOLINT|NOSONAR|clang-format|IWYU)")


def one_line(code):
    """A declaration complete on its line: a member, a constant, a short inline function."""
    code = code.strip()
    return code.endswith((";", "}")) and code.count("{") == code.count("}") and not code.startswith("}")


def later_declarators(code):
    """Where each name after the first starts in a declaration of several (int a, b;)."""
    if not code.rstrip().endswith(";"):
        return []
    depth, starts = 0, []
    for k, c in enumerate(code):
        depth += (c in "([{<") - (c in ")]}>")
        if c == "," and depth == 0:
            starts.append(len(code) - len(code[k + 1:].lstrip()))
    return starts


def documented(k, shared=None, first=False):
    """Line k as Doxygen reads it, and the column of its trailing comment (None without one).
    shared: the text of the group the line is in, put before it unless it is the first, which the
    block above documents. The trailing comment is the line's own text, after the shared one. Of
    several names declared on the line each is given the text; Doxygen would give it to one."""
    line, column, own = lines[k], None, None
    code, comment = split_comment(line)
    if comment is not None and not tool_marks.match(comment) and not comment.startswith("/") \
            and (one_line(code) or code.rstrip().endswith(",")):
        own, column = plain(comment[1:] if comment.startswith(" ") else comment), len(code)
        line = code + "///< " + own
    text = " ".join(t for t in (shared, own) if t).replace("*/", "* /")
    before = None if first else shared
    if text and later_declarators(code):
        for at in reversed(later_declarators(code)):
            code = code[:at] + "/** " + text + " */ " + code[at:]
        line, before = code.rstrip(), own if first else text
    if before:
        indent = len(line) - len(line.lstrip())
        line = line[:indent] + "/** " + before.replace("*/", "* /") + " */ " + line[indent:]
    return line, column


start = next((k for k, line in enumerate(lines) if line.startswith("//")), None)
opening = []
if start is not None and all(not l.strip() or l.startswith("#pragma") for l in lines[:start]):
    end = start
    while end < len(lines) and lines[end].startswith("//"):
        opening.append(text_of(lines[end]))
        end += 1
    opening, body_from = preformatted(opening), end
else:
    body_from = 0

out = lines[:body_from]
i = body_from
trailing_column = None  # where the last line's trailing documentation began, for its continuation
while i < len(lines):
    line = lines[i]
    stripped = line.lstrip()
    if in_code[i]:
        out.append(line)
        trailing_column, i = None, i + 1
        continue
    if stripped.startswith("//") and not stripped.startswith("///"):
        if trailing_column is not None and line.index("//") == trailing_column:
            out.append(line[:trailing_column] + "///< " + text_of(line))
            i += 1
            continue
        j = i
        while j < len(lines) and lines[j].lstrip().startswith("//"):
            j += 1
        if j == len(lines) or in_code[j] or not declaration.match(lines[j]):
            out.extend(lines[i:j])
            trailing_column, i = None, j
            continue
        block = preformatted(text_of(l) for l in lines[i:j])
        out.extend(l[:l.index("//")] + "/// " + t for l, t in zip(lines[i:j], block))
        # The one-line declarations right under the block share it: a group.
        shared = " ".join(t if t.strip() else "<p>" for t in block)
        k = j
        while k < len(lines) and declaration.match(lines[k]) and not in_code[k] \
                and one_line(split_comment(lines[k])[0]) and (k == j or not alone.search(lines[k])):
            line, trailing_column = documented(k, shared, first=k == j)
            out.append(line)
            k += 1
        if k == j:
            trailing_column = None
        i = k
        continue
    if declaration.match(line) and not stripped.startswith("#"):
        line, trailing_column = documented(i)
    else:
        trailing_column = None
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
