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
    for name in names {
        match lookup(name) {
            Some(value) if !value.trim().is_empty() => return Some((name.clone(), value)),
            _ => {}
        }
    }
    None
}

/// Programs that run the compiler named after them: the first word of
/// `CXX` when another word follows.
const LAUNCHERS: &[&str] = &[
    "ccache",
    "sccache",
    "distcc",
    "icecc",
    "cachepot",
    "buildcache",
];

/// Rust compiler wrappers that cache C++ compiles too: when `RUSTC_WRAPPER`
/// names one and `CXX` has no launcher, the core's compile goes through it,
/// as the cc crate does for C and C++ compiles.
const CXX_CACHING_WRAPPERS: &[&str] = &["sccache", "cachepot", "buildcache"];

/// A command given as words: an optional launcher (`ccache` in
/// `ccache g++`), the program, and any leading arguments (a driver mode, a
/// `-stdlib=`).
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Tool {
    pub launcher: Option<String>,
    pub program: String,
    pub leading: Vec<String>,
}

/// What runs: a program and its arguments.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Invocation {
    pub program: String,
    pub args: Vec<String>,
}

impl Tool {
    pub fn parse(words: &str) -> Option<Tool> {
        let mut words = words.split_whitespace();
        let mut program = words.next()?.to_owned();
        let mut launcher = None;
        if LAUNCHERS.contains(&file_stem(&program).as_str()) {
            if let Some(compiler) = words.next() {
                launcher = Some(std::mem::replace(&mut program, compiler.to_owned()));
            }
        }
        let leading = words.map(str::to_owned).collect();
        Some(Tool {
            launcher,
            program,
            leading,
        })
    }

    /// Runs the compile through `RUSTC_WRAPPER` (its value, blank when
    /// unset) when that is a cache of C++ compiles and no launcher was given.
    pub fn with_rustc_wrapper(mut self, rustc_wrapper: &str) -> Tool {
        let wrapper = rustc_wrapper.trim();
        if self.launcher.is_none() && CXX_CACHING_WRAPPERS.contains(&file_stem(wrapper).as_str()) {
            self.launcher = Some(wrapper.to_owned());
        }
        self
    }

    /// The compiler's own file name, lowercase and without `.exe`.
    fn compiler_name(&self) -> String {
        file_stem(&self.program)
    }

    /// The command that runs this tool with `args`, through its launcher
    /// when it has one.
    pub fn invocation(&self, args: Vec<String>) -> Invocation {
        let mut words = Vec::new();
        if self.launcher.is_some() {
            words.push(self.program.clone());
        }
        words.extend(self.leading.iter().cloned());
        words.extend(args);
        Invocation {
            program: self
                .launcher
                .clone()
                .unwrap_or_else(|| self.program.clone()),
            args: words,
        }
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

/// A command's file name, lowercase and without `.exe`, on either system.
fn file_stem(word: &str) -> String {
    let start = word.rfind(['/', '\\']).map_or(0, |i| i + 1);
    let file = word[start..].to_ascii_lowercase();
    match file.strip_suffix(".exe") {
        Some(stem) => stem.to_owned(),
        None => file,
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
    let (ours, warnings): (&[&str], &[&str]) = match dialect {
        // -O1: the macro handles a signature per call, a few dozen tokens;
        // measured with g++ 12 against -O2, the core compiles in 0.72 of the
        // CPU and the macro call takes 1.01 to 1.03 of the time (-Os: 0.79
        // and 1.08; -O0: 0.55 and 2.9). -pipe: the assembler reads the
        // compiler's output as it comes.
        Dialect::Gnu => (
            &[
                "-std=c++20",
                "-O1",
                "-g0",
                "-fPIC",
                "-fvisibility=hidden",
                "-pipe",
            ],
            GNU_WARNINGS,
        ),
        // /O2: clang-cl's /O1 is -Os, slower in the call (the GNU dialect's
        // figures). /MD: the C runtime that Rust links on MSVC targets. /W4 is cl's
        // -Wall -Wextra; clang-cl takes the rest as they are.
        Dialect::Msvc => (
            &["/nologo", "/std:c++20", "/O2", "/EHsc", "/MD", "/W4"],
            &GNU_WARNINGS[2..],
        ),
    };
    let mut args = Vec::new();
    for flag in ours.iter().chain(warnings) {
        args.push(flag.to_string());
    }
    let (source, object) = (source.display(), object.display());
    match dialect {
        Dialect::Gnu => args.push(format!("-I{}", include_dir.display())),
        Dialect::Msvc => args.push(format!("/I{}", include_dir.display())),
    }
    args.extend_from_slice(extra);
    match dialect {
        Dialect::Gnu => args.extend([
            "-c".to_owned(),
            source.to_string(),
            "-o".to_owned(),
            object.to_string(),
        ]),
        Dialect::Msvc => args.extend(["/c".to_owned(), source.to_string(), format!("/Fo{object}")]),
    }
    args
}

/// Arguments to the archiver that packs `objects` into `archive`.
pub fn archive_args(dialect: Dialect, archive: &Path, objects: &[&Path]) -> Vec<String> {
    let mut args = match dialect {
        Dialect::Gnu => vec!["crs".to_owned(), archive.display().to_string()],
        Dialect::Msvc => vec!["/NOLOGO".to_owned(), format!("/OUT:{}", archive.display())],
    };
    for object in objects {
        args.push(object.display().to_string());
    }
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

/// What each source adds to a unit's compile, in ms of CPU (g++ 12, -O1):
/// measured as the compile of every header with the source against every
/// header alone. Sizes misjudge it: expand.cpp and parser.cpp cost more per
/// byte than the grammar files, verify.cpp is empty unless QUORVEL_VERIFY
/// is defined. At two units (-O1, CPU s, main at eeac796), grouped by size
/// they took 1.17 and 0.78 (1.21 and 0.82 again); by these, 0.97 and 1.04
/// (0.97 and 1.02).
pub const SOURCE_COSTS: &[(&str, u64)] = &[
    ("diagnostics.cpp", 17),
    ("expand.cpp", 182),
    ("lib.cpp", 103),
    ("output_encoder.cpp", 106),
    ("parse.cpp", 23),
    ("reference_visitor.cpp", 187),
    ("stream.cpp", 5),
    ("syntax/builder.cpp", 18),
    ("syntax/error.cpp", 29),
    ("syntax/keywords.cpp", 13),
    ("syntax/nodes.cpp", 21),
    ("syntax/output.cpp", 13),
    ("syntax/parse_attr.cpp", 18),
    ("syntax/parse_generics.cpp", 51),
    ("syntax/parse_item.cpp", 38),
    ("syntax/parse_pat.cpp", 83),
    ("syntax/parse_path.cpp", 98),
    ("syntax/parse_type.cpp", 50),
    ("syntax/parser.cpp", 146),
    ("syntax/printer.cpp", 62),
    ("syntax/string_literal.cpp", 11),
    ("syntax/text_arena.cpp", 17),
    ("syntax/token.cpp", 21),
    ("syntax/tree.cpp", 84),
    ("syntax/verify.cpp", 0),
    ("syntax/visit.cpp", 80),
];

/// A source's weight in the grouping: its measured cost, or for a source
/// not measured, its size at the measured sources' average cost per byte
/// (about 90 bytes a ms).
pub fn source_weight(relative: &str, size: u64) -> u64 {
    let relative = relative.replace('\\', "/");
    match SOURCE_COSTS.iter().find(|&&(name, _)| name == relative) {
        Some(&(_, cost)) => cost,
        None => size / 90,
    }
}

/// Splits sources (given by weight) into at most `jobs` units, and at most
/// MAX_UNITS, balancing their weights: each source, heaviest first, goes to
/// the lightest unit. Each unit lists source indices in ascending order.
pub fn group_units(weights: &[u64], jobs: usize) -> Vec<Vec<usize>> {
    let count = unit_count(jobs).min(weights.len());
    let mut unit_of = vec![usize::MAX; weights.len()];
    let mut loads = vec![0u64; count];
    // Selection by hand: a sort would add more code to the build script
    // than a quadratic pass over a few dozen files costs.
    for _ in 0..weights.len() {
        let mut heaviest = usize::MAX;
        for (i, &weight) in weights.iter().enumerate() {
            if unit_of[i] == usize::MAX && (heaviest == usize::MAX || weight > weights[heaviest]) {
                heaviest = i;
            }
        }
        let mut lightest = 0;
        for (u, &load) in loads.iter().enumerate() {
            if load < loads[lightest] {
                lightest = u;
            }
        }
        unit_of[heaviest] = lightest;
        loads[lightest] += weights[heaviest];
    }
    let mut units = vec![Vec::new(); count];
    for (i, &unit) in unit_of.iter().enumerate() {
        units[unit].push(i);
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

/// What an object was built from: the compiler, its arguments and the
/// unit's text. A launcher is left out: it does not change the object, so
/// turning a cache on or off reuses the objects already built.
pub fn unit_stamp(compiler: &Tool, args: &[String], unit_text: &str) -> String {
    format!(
        "{:?} {:?} {args:?}\n{unit_text}",
        compiler.program, compiler.leading
    )
}

/// Compiler output as cargo warnings, one per line, so the user sees it.
pub fn warning_lines(output: &str) -> Vec<String> {
    let mut lines = Vec::new();
    for line in output.lines() {
        if !line.trim().is_empty() {
            lines.push(format!("cargo:warning={line}"));
        }
    }
    lines
}

/// How many units to split the sources into: one per job cargo allows.
pub fn unit_count(num_jobs: usize) -> usize {
    num_jobs.clamp(1, MAX_UNITS)
}
