//! What the build script runs, as plain data: which compiler, which flags in
//! which dialect, how the sources are grouped into units, how the archive is
//! made. No environment or file access here, so every dialect can be tested
//! on any machine; build.rs does the I/O.

use std::path::Path;

/// Warning flags, the same as CMakeLists.txt passes (a test compares them).
pub const GNU_WARNINGS: &[&str] = &[
    "-Wall",
    "-Wextra",
    "-Wpedantic",
    "-Wshadow",
    "-Wconversion",
    "-Wno-sign-conversion",
];

/// More units cost more header parsing than they save in parallel once the
/// largest source file dominates a unit.
pub const MAX_UNITS: usize = 8;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Dialect {
    /// g++ and clang++.
    Gnu,
    /// cl's command line, as clang-cl speaks it.
    Msvc,
}

impl Dialect {
    pub fn object_extension(self) -> &'static str {
        match self {
            Dialect::Gnu => "o",
            Dialect::Msvc => "obj",
        }
    }

    /// The archive's file name for a library named `name`, as rustc looks
    /// for it under `-l static=name`.
    pub fn archive_name(self, name: &str) -> String {
        match self {
            Dialect::Gnu => format!("lib{name}.a"),
            Dialect::Msvc => format!("{name}.lib"),
        }
    }

    pub fn default_compiler(self) -> &'static str {
        match self {
            Dialect::Gnu => "c++",
            Dialect::Msvc => "clang-cl",
        }
    }

    pub fn default_archiver(self) -> &'static str {
        match self {
            Dialect::Gnu => "ar",
            Dialect::Msvc => "lib.exe",
        }
    }
}

/// The dialect a target's toolchain speaks by default.
pub fn target_dialect(target_env: &str) -> Dialect {
    if target_env == "msvc" {
        Dialect::Msvc
    } else {
        Dialect::Gnu
    }
}

/// The names consulted for a tool setting, first match wins: a proc macro
/// runs on the host, and plain `CXX` often names a cross compiler.
pub fn setting_names(var: &str, host: &str) -> [String; 4] {
    [
        format!("{var}_{host}"),
        format!("{var}_{}", host.replace(['-', '.'], "_")),
        format!("HOST_{var}"),
        var.to_owned(),
    ]
}

/// The first of `names` that `lookup` finds set to something other than
/// blanks, with the name it was found under.
pub fn pick_setting(
    names: &[String],
    lookup: &dyn Fn(&str) -> Option<String>,
) -> Option<(String, String)> {
    names.iter().find_map(|name| {
        let value = lookup(name)?;
        (!value.trim().is_empty()).then(|| (name.clone(), value))
    })
}

/// A command given as words: the program and any leading arguments (a
/// launcher such as `ccache g++`, or a driver mode).
/// Programs that run the compiler named after them.
const LAUNCHERS: &[&str] = &["ccache", "sccache", "distcc", "icecc"];

#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Tool {
    pub program: String,
    pub leading: Vec<String>,
}

impl Tool {
    pub fn parse(words: &str) -> Option<Tool> {
        let mut words = words.split_whitespace().map(str::to_owned);
        Some(Tool {
            program: words.next()?,
            leading: words.collect(),
        })
    }

    /// The compiler's own file name, lowercase and without `.exe`: the
    /// program, or the word after it when the program is a launcher.
    fn compiler_name(&self) -> String {
        let name = |word: &str| {
            let file = word
                .rsplit(['/', '\\'])
                .next()
                .unwrap_or(word)
                .to_ascii_lowercase();
            file.strip_suffix(".exe").map(str::to_owned).unwrap_or(file)
        };
        let program = name(&self.program);
        if !LAUNCHERS.contains(&program.as_str()) {
            return program;
        }
        self.leading
            .iter()
            .find(|w| !w.starts_with('-'))
            .map_or(program, |w| name(w))
    }

    /// The dialect this compiler speaks.
    pub fn dialect(&self) -> Dialect {
        match self.compiler_name().as_str() {
            "cl" | "clang-cl" => Dialect::Msvc,
            _ => Dialect::Gnu,
        }
    }

    /// Refuses a compiler that cannot build the core, with what to use instead.
    pub fn check_supported(&self) -> Result<(), String> {
        if self.compiler_name() == "cl" {
            return Err("quorvel: MSVC's cl cannot build the C++ core, which uses \
                        GCC/Clang builtins (`__builtin_frame_address`). Install LLVM \
                        for Windows and set HOST_CXX=clang-cl (its archiver: \
                        HOST_AR=llvm-lib or lib.exe), or build with a GNU target."
                .to_owned());
        }
        Ok(())
    }
}

/// Our flags for one compile, then the user's `extra`, then input and output.
pub fn compile_args(
    dialect: Dialect,
    include_dir: &Path,
    extra: &[String],
    source: &Path,
    object: &Path,
) -> Vec<String> {
    let include = include_dir.display();
    let mut args: Vec<String> = match dialect {
        Dialect::Gnu => ["-std=c++20", "-O2", "-g0", "-fPIC", "-fvisibility=hidden"]
            .iter()
            .chain(GNU_WARNINGS)
            .map(|s| s.to_string())
            .chain([format!("-I{include}")])
            .collect(),
        // /MD: the C runtime that Rust links on MSVC targets. /W4 is cl's
        // -Wall -Wextra; clang-cl takes the rest as they are.
        Dialect::Msvc => ["/nologo", "/std:c++20", "/O2", "/EHsc", "/MD", "/W4"]
            .iter()
            .chain(&GNU_WARNINGS[2..])
            .map(|s| s.to_string())
            .chain([format!("/I{include}")])
            .collect(),
    };
    args.extend(extra.iter().cloned());
    match dialect {
        Dialect::Gnu => {
            args.extend(["-c".to_owned(), source.display().to_string()]);
            args.extend(["-o".to_owned(), object.display().to_string()]);
        }
        Dialect::Msvc => {
            args.extend(["/c".to_owned(), source.display().to_string()]);
            args.push(format!("/Fo{}", object.display()));
        }
    }
    args
}

/// Arguments to the archiver that packs `objects` into `archive`.
pub fn archive_args(dialect: Dialect, archive: &Path, objects: &[&Path]) -> Vec<String> {
    let mut args = match dialect {
        Dialect::Gnu => vec!["crs".to_owned(), archive.display().to_string()],
        Dialect::Msvc => vec!["/NOLOGO".to_owned(), format!("/OUT:{}", archive.display())],
    };
    args.extend(objects.iter().map(|o| o.display().to_string()));
    args
}

/// The C++ runtime to link by default, or None when the toolchain's
/// linker brings it (MSVC).
pub fn default_runtime(target_os: &str, target_env: &str) -> Option<&'static str> {
    if target_env == "msvc" {
        return None;
    }
    let llvm_runtime = matches!(target_os, "macos" | "ios" | "freebsd" | "openbsd");
    Some(if llvm_runtime { "c++" } else { "stdc++" })
}

/// Splits sources (given by size) into at most `jobs` units, and at most
/// MAX_UNITS, balancing their sizes: the largest source goes to the lightest
/// unit. Each unit lists source indices in ascending order.
pub fn group_units(sizes: &[u64], jobs: usize) -> Vec<Vec<usize>> {
    let count = jobs.clamp(1, MAX_UNITS).min(sizes.len());
    let mut order: Vec<usize> = (0..sizes.len()).collect();
    order.sort_by(|&a, &b| sizes[b].cmp(&sizes[a]).then(a.cmp(&b)));
    let mut units: Vec<Vec<usize>> = vec![Vec::new(); count];
    let mut loads = vec![0u64; count];
    for i in order {
        let lightest = (0..count).min_by_key(|&u| (loads[u], u)).unwrap_or(0);
        units[lightest].push(i);
        loads[lightest] += sizes[i];
    }
    for unit in &mut units {
        unit.sort_unstable();
    }
    units
}

/// A unit's text: one `#include` per source, with forward slashes, which
/// every compiler reads on every system.
pub fn unit_text(sources: &[&Path]) -> String {
    let mut text = String::from("// Generated by quorvel's build script.\n");
    for source in sources {
        let path = source.display().to_string().replace('\\', "/");
        text.push_str(&format!("#include \"{path}\"\n"));
    }
    text
}

/// Compiler output as cargo warnings, one per line, so the user sees it.
pub fn warning_lines(output: &str) -> Vec<String> {
    output
        .lines()
        .filter(|l| !l.trim().is_empty())
        .map(|l| format!("cargo:warning={l}"))
        .collect()
}
