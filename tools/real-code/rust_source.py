"""Finds the `async fn` items of Rust source files, at the token level.

A small lexer (comments, strings, raw strings, chars and lifetimes) and a
walk over matched delimiters: enough to find each function item, whether it
has a body, where its attributes and visibility begin, and under which
`#[cfg(..)]` attributes it stands.
"""
import os
import platform

QUALIFIERS = {"async", "const", "unsafe", "extern", "default"}


class Token:
    __slots__ = ("kind", "start", "end", "text")

    def __init__(self, kind, start, end, text):
        self.kind = kind  # "ident", "lifetime", "literal", "punct"
        self.start = start
        self.end = end
        self.text = text

    def __repr__(self):
        return f"{self.kind}:{self.text}"


def _skip_block_comment(s, i):
    depth = 0
    n = len(s)
    while i < n:
        if s.startswith("/*", i):
            depth += 1
            i += 2
        elif s.startswith("*/", i):
            depth -= 1
            i += 2
            if depth == 0:
                return i
        else:
            i += 1
    return n


def _raw_string_end(s, i):
    """i is at the `r` of r"..", r#".."#; returns the end or None."""
    j = i + 1
    hashes = 0
    while j < len(s) and s[j] == "#":
        hashes += 1
        j += 1
    if j >= len(s) or s[j] != '"':
        return None
    close = '"' + "#" * hashes
    k = s.find(close, j + 1)
    return len(s) if k < 0 else k + len(close)


def _quoted_end(s, i, quote):
    j = i + 1
    while j < len(s):
        c = s[j]
        if c == "\\":
            j += 2
        elif c == quote:
            return j + 1
        else:
            j += 1
    return len(s)


def _ident_char(c):
    return c.isalnum() or c == "_"


def lex(s):
    tokens = []
    i = 0
    n = len(s)
    while i < n:
        c = s[i]
        if c.isspace():
            i += 1
        elif s.startswith("//", i):
            j = s.find("\n", i)
            i = n if j < 0 else j
        elif s.startswith("/*", i):
            i = _skip_block_comment(s, i)
        elif c in "bcr" and s.startswith(('r"', 'r#"', 'br"', 'br#"', 'cr"', 'cr#"'), i):
            k = i + 1 if c != "r" else i
            end = _raw_string_end(s, k)
            if end is None:
                end = i + 1
            tokens.append(Token("literal", i, end, s[i:end]))
            i = end
        elif c in "bc" and i + 1 < n and s[i + 1] in "\"'":
            end = _quoted_end(s, i + 1, s[i + 1])
            tokens.append(Token("literal", i, end, s[i:end]))
            i = end
        elif c == '"':
            end = _quoted_end(s, i, '"')
            tokens.append(Token("literal", i, end, s[i:end]))
            i = end
        elif c == "'":
            # A char literal ('a', '\n', '\u{..}') or a lifetime ('a, 'static).
            if i + 1 < n and s[i + 1] == "\\":
                end = _quoted_end(s, i, "'")
                tokens.append(Token("literal", i, end, s[i:end]))
                i = end
            elif i + 2 < n and s[i + 2] == "'":
                tokens.append(Token("literal", i, i + 3, s[i:i + 3]))
                i += 3
            else:
                j = i + 1
                while j < n and _ident_char(s[j]):
                    j += 1
                tokens.append(Token("lifetime", i, j, s[i:j]))
                i = j
        elif c.isdigit():
            j = i + 1
            while j < n and (_ident_char(s[j]) or (s[j] == "." and j + 1 < n and s[j + 1].isdigit())):
                j += 1
            tokens.append(Token("literal", i, j, s[i:j]))
            i = j
        elif _ident_char(c):
            j = i + 1
            if s.startswith("r#", i) and i + 2 < n and _ident_char(s[i + 2]):
                j = i + 2
            while j < n and _ident_char(s[j]):
                j += 1
            tokens.append(Token("ident", i, j, s[i:j]))
            i = j
        else:
            tokens.append(Token("punct", i, i + 1, c))
            i += 1
    return tokens


OPEN = {"(": ")", "[": "]", "{": "}"}
CLOSE = {")", "]", "}"}


def match_delimiters(tokens):
    """Index of each delimiter's partner; unbalanced ones map to themselves."""
    partner = {}
    stack = []
    for k, t in enumerate(tokens):
        if t.kind != "punct":
            continue
        if t.text in OPEN:
            stack.append(k)
        elif t.text in CLOSE:
            if stack and OPEN[tokens[stack[-1]].text] == t.text:
                o = stack.pop()
                partner[o] = k
                partner[k] = o
    return partner


class Function:
    """An `async fn` item of a file."""

    def __init__(self, **kw):
        self.__dict__.update(kw)

    def key(self):
        return f"{self.file}:{self.line}:{self.name}"


# cfg evaluation ---------------------------------------------------------

def _target_arch():
    m = platform.machine()
    return {"amd64": "x86_64", "arm64": "aarch64"}.get(m.lower(), m)


def cfg_value(name, value, features):
    """The value of one cfg option on this target (Linux, `cargo test`)."""
    if value is None:
        return name in {"unix", "test", "debug_assertions", "target_thread_local"}
    if name == "feature":
        return value in features
    facts = {
        "target_os": "linux",
        "target_family": "unix",
        "target_arch": _target_arch(),
        "target_pointer_width": "64",
        "target_endian": "little",
        "target_env": "gnu",
        "target_vendor": "unknown",
        "panic": "unwind",
    }
    if name == "target_has_atomic":
        return value in {"8", "16", "32", "64", "ptr"}
    return facts.get(name) == value


def eval_cfg(tokens, k, end, features):
    """Evaluates the predicate in tokens[k:end]; returns (value, next)."""
    t = tokens[k]
    name = t.text
    if name in ("all", "any", "not") and k + 1 < end and tokens[k + 1].text == "(":
        j = k + 2
        values = []
        close = _find_close(tokens, k + 1)
        while j < close:
            v, j = eval_cfg(tokens, j, close, features)
            values.append(v)
            if j < close and tokens[j].text == ",":
                j += 1
        result = {"all": all(values), "any": any(values), "not": not (values and values[0])}[name]
        return result, close + 1
    if k + 2 < end and tokens[k + 1].text == "=" and tokens[k + 2].kind == "literal":
        return cfg_value(name, tokens[k + 2].text.strip('"'), features), k + 3
    return cfg_value(name, None, features), k + 1


def _find_close(tokens, open_index):
    depth = 0
    for j in range(open_index, len(tokens)):
        if tokens[j].text in OPEN and tokens[j].kind == "punct":
            depth += 1
        elif tokens[j].text in CLOSE and tokens[j].kind == "punct":
            depth -= 1
            if depth == 0:
                return j
    return len(tokens)


def attributes_before(tokens, partner, k):
    """Start index of the outer attributes that end right before token k,
    and the list of (open, close) bracket pairs of those attributes."""
    attrs = []
    while k >= 2 and tokens[k - 1].text == "]" and (k - 1) in partner:
        o = partner[k - 1]
        if o < 1 or tokens[o - 1].text != "#":
            break  # an inner attribute `#![..]` or no attribute
        attrs.append((o, k - 1))
        k = o - 1
    return k, attrs


def attrs_enabled(tokens, attrs, features):
    for o, c in attrs:
        if o + 2 < c and tokens[o + 1].text == "cfg" and tokens[o + 2].text == "(":
            value, _ = eval_cfg(tokens, o + 3, _find_close(tokens, o + 2), features)
            if not value:
                return False
    return True


def inner_attrs_enabled(tokens, features):
    """The file's own `#![cfg(..)]` attributes."""
    k = 0
    while k + 2 < len(tokens) and tokens[k].text == "#" and tokens[k + 1].text == "!" and tokens[k + 2].text == "[":
        c = _find_close(tokens, k + 2)
        if c < len(tokens) and tokens[k + 3].text == "cfg":
            value, _ = eval_cfg(tokens, k + 5, _find_close(tokens, k + 4), features)
            if not value:
                return False
        k = c + 1
    return True


# item walk --------------------------------------------------------------

def _item_start(tokens, partner, k):
    """Start of the item whose tokens run up to k (exclusive): after the
    previous `;`, `}` or enclosing `{` at this level."""
    j = k - 1
    while j >= 0:
        t = tokens[j]
        if t.kind == "punct":
            if t.text in CLOSE:
                o = partner.get(j, j)
                if t.text == "}" and o != j:
                    return j + 1  # the end of the previous item
                j = o - 1
                continue
            if t.text in ("{", ";") or (t.text in ("(", "[") and partner.get(j, j) > k):
                return j + 1
        j -= 1
    return 0


def find_functions(text, rel, features, file_enabled=True):
    """Every `async fn` of the file, with a status: "candidate",
    "no body", "macro_rules", "macro call" or "cfg"."""
    tokens = lex(text)
    partner = match_delimiters(tokens)
    enabled_file = file_enabled and inner_attrs_enabled(tokens, features)
    # Each braced group by its opening token: its end and its item's attributes.
    groups = {}
    result = []
    line_starts = [0]
    for i, ch in enumerate(text):
        if ch == "\n":
            line_starts.append(i + 1)

    def line_of(pos):
        lo, hi = 0, len(line_starts)
        while lo + 1 < hi:
            mid = (lo + hi) // 2
            if line_starts[mid] <= pos:
                lo = mid
            else:
                hi = mid
        return lo + 1

    # Ranges of macro_rules bodies and of other macro calls.
    macro_ranges = []
    for k, t in enumerate(tokens):
        if t.text == "!" and t.kind == "punct" and k >= 1 and tokens[k - 1].kind == "ident":
            j = k + 1
            kind = "macro call"
            if tokens[k - 1].text == "macro_rules":
                kind = "macro_rules"
                j += 1  # the macro's name
            if j < len(tokens) and tokens[j].text in OPEN and j in partner:
                macro_ranges.append((j, partner[j], kind))

    def enclosing(k):
        """Opening indices of the brace groups around token k."""
        out = []
        for o, g in groups.items():
            if o < k < g["close"]:
                out.append(o)
        return sorted(out)

    for o, c in partner.items():
        if tokens[o].text == "{" and o < c:
            start = _item_start(tokens, partner, o)
            s, attrs = start, []
            # Attributes lead the item.
            while s + 1 < o and tokens[s].text == "#" and tokens[s + 1].text == "[" and (s + 1) in partner:
                attrs.append((s + 1, partner[s + 1]))
                s = partner[s + 1] + 1
            groups[o] = {"close": c, "attrs": attrs}

    for k, t in enumerate(tokens):
        if t.text != "fn" or t.kind != "ident":
            continue
        if k + 1 >= len(tokens) or tokens[k + 1].kind != "ident":
            continue  # `fn(..)` pointer type
        j = k - 1
        quals = []
        while j >= 0 and (tokens[j].text in QUALIFIERS or (tokens[j].kind == "literal" and j >= 1 and tokens[j - 1].text == "extern")):
            quals.append(tokens[j].text)
            j -= 1
        if "async" not in quals:
            continue
        start = j + 1
        # Visibility: pub, pub(crate), pub(in path), crate.
        if j >= 0 and tokens[j].text == ")" and partner.get(j, j) != j and partner[j] >= 1 and tokens[partner[j] - 1].text == "pub":
            start = partner[j] - 1
        elif j >= 0 and tokens[j].text in ("pub", "crate"):
            start = j
        attr_start, attrs = attributes_before(tokens, partner, start)
        name = tokens[k + 1].text
        # The signature runs to the body's `{` or to `;`.
        m = k + 2
        angle = 0
        body = None
        while m < len(tokens):
            tm = tokens[m]
            if tm.kind == "punct":
                if tm.text in ("(", "[") and m in partner:
                    m = partner[m] + 1
                    continue
                if tm.text == "<":
                    angle += 1
                elif tm.text == ">" and not (m >= 1 and tokens[m - 1].text in ("-", "=")) and angle > 0:
                    angle -= 1
                elif tm.text == "{" and m in partner:
                    if angle == 0:
                        body = (m, partner[m])
                        break
                    m = partner[m] + 1
                    continue
                elif tm.text == ";" and angle == 0:
                    break
                elif tm.text == "}":
                    break
            m += 1
        status = "candidate"
        for mo, mc, kind in macro_ranges:
            if mo < k < mc:
                status = kind
                break
        outer = enclosing(k)
        if status == "candidate" and body is None:
            status = "no body"
        if status == "candidate":
            on = enabled_file and attrs_enabled(tokens, attrs, features)
            for o in outer:
                on = on and attrs_enabled(tokens, groups[o]["attrs"], features)
            if not on:
                status = "cfg"
        params = (k + 2, None)
        # Parameter list: the first parenthesis after the name and generics.
        p = k + 2
        while p < len(tokens) and tokens[p].text != "(":
            p += 1
        if p < len(tokens) and p in partner:
            params = (p, partner[p])
        result.append(Function(
            file=rel, name=name, line=line_of(t.start), status=status,
            insert_at=tokens[start].start,
            item_start=tokens[attr_start].start,
            item_end=tokens[body[1]].end if body else t.end,
            body_start=tokens[body[0]].start if body else None,
            params=text[tokens[params[0]].start:tokens[params[1]].end] if params[1] else "",
        ))
    return result


def module_cfgs(src_dir, features):
    """Files under src/ that a `#[cfg(..)] mod name;` turns off."""
    off = set()

    def visit(path, mod_dir):
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return
        tokens = lex(text)
        partner = match_delimiters(tokens)
        for k, t in enumerate(tokens):
            if t.text == "mod" and k + 2 < len(tokens) and tokens[k + 1].kind == "ident" and tokens[k + 2].text == ";":
                name = tokens[k + 1].text
                j = k
                if j >= 1 and tokens[j - 1].text in ("pub", "crate"):
                    j -= 1
                elif j >= 1 and tokens[j - 1].text == ")" and (j - 1) in partner:
                    j = partner[j - 1] - 1
                _, attrs = attributes_before(tokens, partner, j)
                for candidate in (os.path.join(mod_dir, name + ".rs"), os.path.join(mod_dir, name, "mod.rs")):
                    if os.path.exists(candidate):
                        sub_dir = os.path.join(mod_dir, name)
                        if not attrs_enabled(tokens, attrs, features):
                            for root, _, files in os.walk(sub_dir):
                                off.update(os.path.join(root, f) for f in files)
                            off.add(candidate)
                        else:
                            visit(candidate, sub_dir)

    lib = os.path.join(src_dir, "lib.rs")
    visit(lib, src_dir)
    return off
