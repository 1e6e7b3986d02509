"""Lays out the scratch directory: the cargo source over Debian's crates,
the baseline macro crates, and one package per variant."""

import os
import shutil

import gen

TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")

# Crate directories the build needs, by the Debian package that holds them.
DEBIAN_PACKAGES = {
    "syn-1.": "librust-syn-dev",
    "quote-1.": "librust-quote-dev",
    "proc-macro2-1.": "librust-proc-macro2-dev",
    "unicode-ident-": "librust-unicode-ident-dev",
    "tokio-1.": "librust-tokio-dev",
    "tokio-macros-": "librust-tokio-macros-dev",
    "num_cpus-": "librust-num-cpus-dev",
    "pin-project-lite-": "librust-pin-project-lite-dev",
    "libc-": "librust-libc-dev",
    "autocfg-": "librust-autocfg-dev",
}

BASELINES = {
    "identity": ("macro-identity.rs", ""),
    "walk": ("macro-walk.rs", ""),
    "floor": ("macro-floor.rs", ""),
    "syn": ("macro-syn.rs", 'syn = { version = "1", features = ["full"] }\nquote = "1"'),
}

OPT3_PROFILE = """
# The proc macro and everything it is built from at opt-level 3.
[profile.dev.build-override]
opt-level = 3
"""


def missing_packages(registry):
    present = os.listdir(registry) if os.path.isdir(registry) else []
    return sorted(
        package
        for prefix, package in DEBIAN_PACKAGES.items()
        if not any(name.startswith(prefix) for name in present)
    )


def template(name, **values):
    with open(os.path.join(TEMPLATES, name)) as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return text


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


# Baselines whose output is expanded but does not type-check.
UNCHECKED = {"floor"}


class Macro:
    """Where a variant's `quorvel` attribute comes from; `typechecks` False
    for a baseline whose output only expands."""

    def __init__(self, crate, dependency, typechecks=True):
        self.crate = crate
        self.dependency = dependency
        self.typechecks = typechecks

    @property
    def import_line(self):
        return f"use {self.crate}::quorvel;"


def quorvel_macro(path):
    return Macro("quorvel", f'quorvel = {{ path = "{os.path.abspath(path)}" }}')


def write_cargo_config(work, registry):
    write(os.path.join(work, ".cargo", "config.toml"), template("cargo-config.toml", REGISTRY=registry))


def write_baselines(work):
    """The identity, walk and syn attribute crates; returns their Macros."""
    macros = {}
    for name, (source, dependencies) in BASELINES.items():
        crate = f"baseline_{name}"
        root = os.path.join(work, "macros", name)
        write(os.path.join(root, "Cargo.toml"),
              template("macro-manifest.toml", NAME=crate.replace("_", "-"), DEPENDENCIES=dependencies))
        write(os.path.join(root, "src", "lib.rs"), template(source))
        macros[name] = Macro(crate, f'{crate.replace("_", "-")} = {{ path = "{root}" }}',
                             typechecks=name not in UNCHECKED)
    return macros


def write_package(root, name, macro, opt3, main_rs=None, lib_rs=None, extra_dependencies="", cxxflags=None):
    dependencies = "\n".join(filter(None, [macro.dependency if macro else "", extra_dependencies]))
    write(os.path.join(root, "Cargo.toml"),
          template("bench-manifest.toml", NAME=name.replace("+", "-"), DEPENDENCIES=dependencies,
                   PROFILE=OPT3_PROFILE if opt3 else ""))
    config = os.path.join(root, ".cargo", "config.toml")
    if cxxflags:
        # The variant's own config, so every cargo call of it (and only of
        # it) builds the core with these flags, appended after the build
        # script's as the user's CXXFLAGS are.
        write(config, f'[env]\nCXXFLAGS = {{ value = "{cxxflags}", force = true }}\n')
    elif os.path.exists(config):
        os.remove(config)
    if lib_rs is not None:
        write(os.path.join(root, "src", "lib.rs"), lib_rs)
    if main_rs is not None:
        write(os.path.join(root, "src", "main.rs"), main_rs)
    return root


def write_bench_crate(root, variant, macro, opt3, groups, seed, cxxflags=None):
    """The benchmark crate of one variant; `macro` None leaves the
    attributes out."""
    prelude = template("bench-prelude.rs", SEED=str(seed), COUNT=str(gen.stats(groups)[0]),
                       VARIANT=variant, IMPORT=macro.import_line if macro else "")
    body = gen.render(groups, with_attribute=macro is not None)
    return write_package(root, f"expand-{variant}", macro, opt3, lib_rs=prelude + body, cxxflags=cxxflags)


def write_cold_crate(root, variant, macro):
    lib = template("cold-lib.rs", IMPORT=macro.import_line, ATTRIBUTE="#[quorvel]")
    return write_package(root, f"cold-{variant}", macro, False, lib_rs=lib)


def write_tokio_app(root, variant, macro):
    main = template("tokio-main.rs", IMPORT=macro.import_line, ATTRIBUTE="#[quorvel]")
    tokio = 'tokio = { version = "1", features = ["rt-multi-thread", "macros"] }'
    return write_package(root, f"tokio-{variant}", macro, False, main_rs=main, extra_dependencies=tokio)


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path
