"""Generates the benchmark crate: realistic async fns under the attribute.

Every fn is built from a signature shape and a body of statements drawn
from a table of snippets, each with the parameters it needs, until the
fn reaches a length drawn around the target token count. The same seed
gives the same crate, byte for byte.
"""

import random
import re

# Snippet table: (needs, text). `needs` names what the fn must have in
# scope: parameters (items, key, n, keys, arr, map, out; label with its
# bound: display or debug),
# `self` / `mut_self` for receivers, `local` for ?Send-only code. Words in
# braces are filled per use: {k}, {r} small numbers, {v} a fresh name.
SNIPPETS = [
    ({"items"}, """\
for (i, item) in items.iter().enumerate() {
    if item.id % {k} == 0 {
        acc = acc.wrapping_add(i as u64);
    } else {
        acc ^= item.id.rotate_left({r});
    }
}"""),
    ({"key"}, """\
match key.len() {
    0 => acc += {k},
    1..=8 => {
        acc = acc.wrapping_mul({k});
    }
    len => acc += len as u64,
}"""),
    (set(), """\
let {v} = |x: u64| -> u64 { x.wrapping_mul({k}).rotate_left({r}) };
acc = {v}(acc) ^ {v}(acc >> 1);"""),
    ({"key"}, """\
let {v} = format!("{}:{}", key, acc);
acc += {v}.len() as u64;"""),
    ({"items"}, """\
let {v}: Vec<u64> = items
    .iter()
    .map(|it| it.id.wrapping_add({k}))
    .filter(|x| x % 2 == 0)
    .collect();
acc += {v}.iter().sum::<u64>();"""),
    (set(), """\
while acc > {big} {
    acc /= {k};
}"""),
    ({"items"}, """\
if let Some(first) = items.first() {
    acc ^= first.id + first.tags.len() as u64;
} else {
    acc += {k};
}"""),
    (set(), "acc = tick(acc).await;"),
    (set(), """\
let {v} = vec![acc, {k}, acc >> {r}];
match {v}.iter().max() {
    Some(&m) if m > {k} => acc = m,
    Some(_) => acc += 1,
    None => {}
}"""),
    (set(), 'debug_assert!(acc != u64::MAX, "{} overflowed", {name});'),
    ({"display"}, """\
let {v} = format!("{}", label);
acc += {v}.len() as u64;"""),
    ({"debug"}, 'acc += format!("{:?}", label.clone()).len() as u64;'),
    ({"keys"}, """\
for k in keys {
    acc = acc.wrapping_add(k.as_ref().len() as u64);
}"""),
    ({"arr"}, "acc = acc.wrapping_add(arr.iter().sum::<u64>()).wrapping_add(N as u64);"),
    ({"map", "key"}, """\
if let Some(v) = map.get(key) {
    acc += *v;
}"""),
    ({"map"}, """\
for (name, count) in map.iter() {
    if name.len() as u64 > acc % {k} {
        acc = acc.wrapping_add(*count);
    }
}"""),
    ({"out"}, """\
out.push(acc);
out.retain(|x| x % {k} != 0);"""),
    ({"mut_self"}, "*self.counts.entry(format!(\"{}\", acc % {k})).or_insert(0) += 1;"),
    ({"mut_self"}, 'self.log.push(format!("step {} of {}", acc, {name}));'),
    ({"self"}, "acc += self.counts.values().copied().filter(|v| *v > {k}).count() as u64;"),
    ({"local"}, """\
let {v} = std::rc::Rc::new(std::cell::Cell::new(acc));
acc = tick({v}.get()).await;
{v}.set(acc ^ {k});
acc += {v}.get();"""),
]

# Return types: (type, tail expression, how a recursive call's result
# becomes a u64 to add to `acc`).
RETURNS = [
    ("u64", "acc", ".await"),
    ("u64", "acc", ".await"),
    ("usize", "acc as usize", ".await as u64"),
    ("Result<u64, String>", "Ok(acc)", ".await?"),
    ("Option<u64>", "if acc % {k} == 0 { None } else { Some(acc) }", ".await.unwrap_or(0)"),
    ("String", 'format!("{}-{}", {name}, acc)', ".await.len() as u64"),
]
ERR_CHECK = 'if acc == {k} {\n    return Err(format!("bad value {}", acc));\n}'

VERBS = "load scan merge count index fold rank split check route score sync".split()
NOUNS = "items nodes keys pages tags users rows jobs logs paths".split()

# Parameter groups: (needs provided, parameter text, argument in a call).
PARAMS = [
    ({"items"}, "items: &[Item]", "items"),
    ({"key"}, "key: &str", "key"),
    ({"n"}, "n: u64", "n"),
    ({"map"}, "map: &HashMap<String, u64>", "map"),
    ({"out"}, "out: &mut Vec<u64>", "&mut *out"),
]

ATTRIBUTES = [("#[quorvel]", 8), ("#[quorvel(?Send)]", 1), ("#[quorvel(Sync)]", 1)]


def count_tokens(source):
    """Tokens as the compiler lexes them; a delimiter counts as one, a doc
    comment as one. Close enough to size the fns, not a Rust lexer."""
    pattern = re.compile(
        r"""\s+|//[^\n]*|"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])'|'[A-Za-z_]\w*|"""
        r"""[A-Za-z_]\w*|\d[\w.]*|.""",
        re.S,
    )
    count = 0
    for match in pattern.finditer(source):
        text = match.group(0)
        if text.isspace() or (text.startswith("//") and not text.startswith("///")):
            continue
        count += 1
    return count


def indent(text, prefix):
    return "\n".join(prefix + line if line else line for line in text.split("\n"))


class Fn:
    """One generated fn: its attribute line and everything after it."""

    def __init__(self, attribute, text, tokens):
        self.attribute = attribute
        self.text = text
        self.tokens = tokens


class Generator:
    def __init__(self, seed, target_tokens):
        self.rng = random.Random(seed)
        self.target = target_tokens
        self.fresh = 0

    def pick_attribute(self):
        names, weights = zip(*ATTRIBUTES)
        return self.rng.choices(names, weights)[0]

    def fill(self, text, name, fresh=""):
        rng = self.rng
        return (
            text.replace("{v}", fresh)
            .replace("{k}", str(rng.randint(3, 97)))
            .replace("{r}", str(rng.randint(1, 31)))
            .replace("{big}", str(rng.randint(1000, 100000)))
            .replace("{name}", f'"{name}"')
        )

    def snippet(self, text, name):
        self.fresh += 1
        return self.fill(text, name, f"v{self.fresh}")

    def signature(self, index, receiver):
        """Returns (name, generics, params, call args, where, provided)."""
        rng = self.rng
        name = f"{rng.choice(VERBS)}_{rng.choice(NOUNS)}_{index}"
        provided = set()
        params, args = [], []
        generics, where = [], ""
        if receiver == "&self":
            provided |= {"self", "items"}
        elif receiver == "&mut self":
            provided |= {"mut_self"}
        for needs, param, arg in rng.sample(PARAMS, rng.randint(1, 3)):
            if needs & provided:
                continue
            provided |= needs
            params.append(param)
            args.append(arg)
        shape = rng.random()
        if shape < 0.15:
            generics.append("T: std::fmt::Display + Send + Sync")
            params.append("label: &T")
            args.append("label")
            provided |= {"label", "display"}
        elif shape < 0.27:
            generics.append("T")
            params.append("label: &T")
            args.append("label")
            where = "where\n    T: std::fmt::Debug + Clone + Send + Sync,"
            provided |= {"label", "debug"}
        elif shape < 0.35:
            generics.append("K: AsRef<str> + Send + Sync")
            params.append("keys: &[K]")
            args.append("keys")
            provided.add("keys")
        elif shape < 0.40:
            generics.append("const N: usize")
            params.append("arr: &[u64; N]")
            args.append("arr")
            provided.add("arr")
        elif shape < 0.48 and params and "&" in params[0]:
            generics.insert(0, "'a")
            params[0] = params[0].replace("&", "&'a ", 1)
        if rng.random() < 0.3:
            params.append("depth: u32")
            args.append("depth - 1")
            provided.add("depth")
        return name, generics, params, args, where, provided

    def function(self, index, receiver):
        rng = self.rng
        attribute = self.pick_attribute()
        name, generics, params, args, where, provided = self.signature(index, receiver)
        if attribute == "#[quorvel(?Send)]":
            provided.add("local")
        ret, tail, adapt = rng.choice(RETURNS)
        vis = rng.choice(["pub ", "pub ", "pub(crate) ", ""])
        inputs = ([receiver] if receiver else []) + params
        head = f"{vis}async fn {name}"
        if generics:
            head += "<" + ", ".join(generics) + ">"
        head += "(" + ", ".join(inputs) + f") -> {ret}"
        head += ("\n" + where + "\n{") if where else " {"
        doc = f"/// {name.replace('_', ' ').capitalize()}.\n" if rng.random() < 0.3 else ""

        lines = ["let mut acc: u64 = " + str(rng.randint(1, 999)) + ";"]
        if receiver == "&self":
            lines.append("let items = &self.items[..];")
        usable = [text for needs, text in SNIPPETS if needs <= provided]
        if "depth" in provided:
            callee = ("self." if receiver else "") + name
            call = f"Box::pin({callee}({', '.join(args)})){adapt}"
            lines.append(f"if depth > 0 {{\n    acc = acc.wrapping_add({call});\n}}")
        budget = max(60, int(rng.gauss(self.target, self.target * 0.25)))
        size = count_tokens(attribute + doc + head + "\n".join(lines) + tail) + 1
        # Add snippets while that brings the fn nearer its budget.
        while size < budget:
            text = self.snippet(rng.choice(usable), name)
            grown = size + count_tokens(text)
            if grown - budget > budget - size:
                break
            lines.append(text)
            size = grown
        if ret.startswith("Result"):
            lines.append(self.fill(ERR_CHECK, name))
        lines.append(self.fill(tail, name))
        text = doc + head + "\n" + indent("\n".join(lines), "    ") + "\n}\n"
        return Fn(attribute, text, count_tokens(attribute + "\n" + text))


def generate(count, seed, target_tokens=276):
    """The fns of the benchmark crate, grouped as rendered: a list of
    (impl header or None, [Fn])."""
    gen = Generator(seed, target_tokens)
    groups, index = [], 0
    while index < count:
        if gen.rng.random() < 0.85:
            groups.append((None, [gen.function(index, None)]))
            index += 1
        else:
            size = min(count - index, gen.rng.randint(3, 8))
            fns = []
            for _ in range(size):
                fns.append(gen.function(index, gen.rng.choice(["&self", "&self", "&mut self"])))
                index += 1
            groups.append(("impl Store {", fns))
    return groups


def render(groups, with_attribute):
    """Source text of the fns, with or without their attribute lines."""
    out = []
    for header, fns in groups:
        prefix = "    " if header else ""
        if header:
            out.append(header)
        for fn in fns:
            text = (fn.attribute + "\n" if with_attribute else "") + fn.text
            out.append(indent(text.rstrip("\n"), prefix))
            out.append("")
        if header:
            out.append("}\n")
    return "\n".join(out)


def stats(groups):
    fns = [fn for _, group in groups for fn in group]
    tokens = sum(fn.tokens for fn in fns)
    return len(fns), tokens / len(fns)
