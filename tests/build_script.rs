//! The build script's commands for each dialect, its choice of compiler and
//! its grouping of sources into units. The commands are data, so the MSVC
//! dialect is checked here without a Windows machine.

#[path = "../buildscript/commands.rs"]
mod commands;

use commands::{Dialect, Tool};
use std::collections::HashMap;
use std::path::Path;

const HOST: &str = "x86_64-unknown-linux-gnu";

#[test]
fn host_settings_come_before_plain_ones() {
    // (variables set, the one that wins)
    type Set<'a> = &'a [(&'a str, &'a str)];
    let cases: &[(Set, Option<&str>)] = &[
        (&[], None),
        (&[("CXX", "g++")], Some("CXX")),
        (
            &[("CXX", "aarch64-linux-gnu-g++"), ("HOST_CXX", "clang++")],
            Some("HOST_CXX"),
        ),
        (
            &[
                ("HOST_CXX", "clang++"),
                ("CXX_x86_64_unknown_linux_gnu", "g++-12"),
            ],
            Some("CXX_x86_64_unknown_linux_gnu"),
        ),
        (
            &[
                ("CXX_x86_64-unknown-linux-gnu", "g++-13"),
                ("CXX_x86_64_unknown_linux_gnu", "g++-12"),
            ],
            Some("CXX_x86_64-unknown-linux-gnu"),
        ),
        // Set but blank counts as unset.
        (&[("HOST_CXX", "  "), ("CXX", "g++")], Some("CXX")),
    ];
    let names = commands::setting_names("CXX", HOST);
    for (set, expected) in cases {
        let env: HashMap<&str, &str> = set.iter().copied().collect();
        let lookup = |name: &str| env.get(name).map(|v| v.to_string());
        let picked = commands::pick_setting(&names, &lookup);
        assert_eq!(
            picked.as_ref().map(|(name, _)| name.as_str()),
            *expected,
            "{set:?}"
        );
        if let Some((name, value)) = picked {
            assert_eq!(value, env[name.as_str()]);
        }
    }
}

#[test]
fn dialect_follows_the_compiler_behind_any_launcher() {
    let cases = [
        ("c++", Dialect::Gnu),
        ("g++-12", Dialect::Gnu),
        ("/usr/bin/clang++ -stdlib=libc++", Dialect::Gnu),
        ("ccache g++", Dialect::Gnu),
        ("cl", Dialect::Msvc),
        ("CL.EXE", Dialect::Msvc),
        ("clang-cl", Dialect::Msvc),
        (r"C:\LLVM\bin\clang-cl.exe", Dialect::Msvc),
        ("sccache clang-cl /clang:-fcolor-diagnostics", Dialect::Msvc),
        ("clang-cl /clang:-fno-color-diagnostics", Dialect::Msvc),
        ("ccache /usr/bin/g++", Dialect::Gnu),
    ];
    for (words, expected) in cases {
        let tool = Tool::parse(words).unwrap();
        assert_eq!(tool.dialect(), expected, "{words}");
    }
    assert_eq!(Tool::parse("   "), None);
}

#[test]
fn cl_itself_is_refused_with_what_to_use() {
    for words in [
        "cl",
        "cl.exe",
        r"C:\VS\bin\Hostx64\x64\cl.exe",
        "sccache cl",
    ] {
        let message = Tool::parse(words).unwrap().check_supported().unwrap_err();
        assert!(message.contains("HOST_CXX=clang-cl"), "{message}");
        assert!(message.contains("__builtin_frame_address"), "{message}");
    }
    for words in ["clang-cl", "g++", "ccache clang++"] {
        assert_eq!(
            Tool::parse(words).unwrap().check_supported(),
            Ok(()),
            "{words}"
        );
    }
}

/// The compile for one unit, as build.rs runs it.
fn compile(cxx: &str, rustc_wrapper: &str, extra: &[&str]) -> commands::Invocation {
    let tool = Tool::parse(cxx).unwrap().with_rustc_wrapper(rustc_wrapper);
    let extra: Vec<String> = extra.iter().map(|flag| flag.to_string()).collect();
    let (source, object) = match tool.dialect() {
        Dialect::Gnu => ("/out/unit0.cpp", "/out/unit0.o"),
        Dialect::Msvc => (r"C:\out\unit0.cpp", r"C:\out\unit0.obj"),
    };
    let args = commands::compile_args(
        tool.dialect(),
        Path::new("/q/src"),
        &extra,
        Path::new(source),
        Path::new(object),
    );
    tool.invocation(args)
}

#[test]
fn the_compile_goes_through_the_launcher_or_a_caching_rustc_wrapper() {
    // (CXX, RUSTC_WRAPPER, the program run, the words before our flags)
    let cases: &[(&str, &str, &str, &[&str])] = &[
        ("g++", "", "g++", &[]),
        ("clang++ -stdlib=libc++", "", "clang++", &["-stdlib=libc++"]),
        ("ccache g++", "", "ccache", &["g++"]),
        (
            "/usr/bin/ccache g++-12 -m64",
            "",
            "/usr/bin/ccache",
            &["g++-12", "-m64"],
        ),
        ("sccache clang-cl", "", "sccache", &["clang-cl"]),
        // A lone launcher's name is taken as the compiler.
        ("ccache", "", "ccache", &[]),
        // cargo's wrapper, by its file name with or without path and .exe.
        ("g++", "sccache", "sccache", &["g++"]),
        (
            "g++",
            "/home/u/.cargo/bin/sccache",
            "/home/u/.cargo/bin/sccache",
            &["g++"],
        ),
        (
            "clang-cl",
            r"C:\tools\SCCACHE.EXE",
            r"C:\tools\SCCACHE.EXE",
            &["clang-cl"],
        ),
        ("c++", " /opt/cachepot ", "/opt/cachepot", &["c++"]),
        // A launcher in CXX wins: the compile is not cached twice.
        ("ccache g++", "sccache", "ccache", &["g++"]),
        // Wrappers that do not compile C++ are left to rustc.
        ("g++", "/usr/local/bin/rustc-logger", "g++", &[]),
        ("g++", "sccache-dist", "g++", &[]),
        ("g++", "   ", "g++", &[]),
    ];
    for &(cxx, wrapper, program, leading) in cases {
        let run = compile(cxx, wrapper, &[]);
        assert_eq!(
            run.program, program,
            "CXX={cxx:?} RUSTC_WRAPPER={wrapper:?}"
        );
        assert_eq!(
            &run.args[..leading.len()],
            leading,
            "CXX={cxx:?} RUSTC_WRAPPER={wrapper:?}: {:?}",
            run.args
        );
        // Our flags follow at once; the compiler is never passed twice.
        assert!(
            run.args[leading.len()].starts_with(['-', '/']),
            "{:?}",
            run.args
        );
        let compiler = Tool::parse(cxx).unwrap().program;
        let named = run.args.iter().filter(|arg| **arg == compiler).count();
        assert_eq!(
            named + usize::from(run.program == compiler),
            1,
            "{cxx:?}: {run:?}"
        );
    }
}

#[test]
fn the_compile_builds_the_unit_into_its_object_with_the_users_flags_last() {
    let position = |args: &[String], word: &str| args.iter().position(|arg| arg == word);
    for (cxx, standard, compile_only, output) in [
        ("g++", "-std=c++20", "-c", "-o"),
        ("clang-cl", "/std:c++20", "/c", "/Fo"),
    ] {
        let args = compile(cxx, "", &["-O3", "-DUSER"]).args;
        assert!(args.iter().any(|arg| arg == standard), "{cxx}: {args:?}");
        // The user's flags come after every flag of ours, so they win:
        // CXXFLAGS=-O3 replaces the optimisation level.
        let user = position(&args, "-O3").unwrap();
        assert_eq!(args[user + 1], "-DUSER");
        let ours_last = args.iter().rposition(|arg| {
            arg.starts_with(['-', '/']) && arg[1..].starts_with('O') && arg != "-O3"
        });
        assert!(ours_last.is_some_and(|at| at < user), "{cxx}: {args:?}");
        assert!(
            args[..user].iter().any(|arg| arg.ends_with("I/q/src")),
            "{cxx}: {args:?}"
        );
        // Then the one source, compiled only, into the object.
        let source = position(&args, compile_only).unwrap();
        assert!(source > user, "{cxx}: {args:?}");
        assert!(args[source + 1].ends_with("unit0.cpp"), "{cxx}: {args:?}");
        let rest = &args[source + 2..];
        let object = rest.concat();
        assert!(object.starts_with(output), "{cxx}: {args:?}");
        assert!(object.ends_with("unit0.o") || object.ends_with("unit0.obj"));
    }
    // Linked into the macro's shared library, with only the C boundary
    // exported; on MSVC the C runtime Rust links.
    let gnu = compile("c++", "", &[]).args;
    assert!(gnu.iter().any(|arg| arg == "-fPIC"), "{gnu:?}");
    assert!(
        gnu.iter().any(|arg| arg == "-fvisibility=hidden"),
        "{gnu:?}"
    );
    let msvc = compile("clang-cl", "", &[]).args;
    assert!(msvc.iter().any(|arg| arg == "/MD"), "{msvc:?}");
    // Warnings are on in both dialects, as in the CMake build.
    for args in [&gnu, &msvc] {
        assert!(args.iter().any(|arg| arg == "-Wshadow"), "{args:?}");
    }
}

#[test]
fn objects_are_reused_across_a_cache_turned_on_or_off_but_not_another_compiler() {
    let args = commands::compile_args(
        Dialect::Gnu,
        Path::new("/q/src"),
        &[],
        Path::new("/out/unit0.cpp"),
        Path::new("/out/unit0.o"),
    );
    let stamp = |cxx: &str, wrapper: &str, args: &[String], text: &str| {
        let tool = Tool::parse(cxx).unwrap().with_rustc_wrapper(wrapper);
        commands::unit_stamp(&tool, args, text)
    };
    let text = "#include \"/q/src/lib.cpp\"\n";
    let plain = stamp("g++", "", &args, text);
    assert_eq!(stamp("ccache g++", "", &args, text), plain);
    assert_eq!(stamp("g++", "sccache", &args, text), plain);
    assert_ne!(stamp("g++-12", "", &args, text), plain);
    assert_ne!(stamp("g++ -m32", "", &args, text), plain);
    assert_ne!(stamp("g++", "", &args[1..], text), plain);
    assert_ne!(
        stamp("g++", "", &args, "#include \"/q/src/parse.cpp\"\n"),
        plain
    );
}

#[test]
fn archives_per_dialect() {
    let objects = [Path::new("/o/unit0.o"), Path::new("/o/unit1.o")];
    let archive = Path::new("/o").join(Dialect::Gnu.archive_name("core"));
    assert_eq!(
        commands::archive_args(Dialect::Gnu, &archive, &objects),
        ["crs", "/o/libcore.a", "/o/unit0.o", "/o/unit1.o"]
    );
    let objects = [Path::new("unit0.obj")];
    let archive = Path::new(&Dialect::Msvc.archive_name("core")).to_path_buf();
    assert_eq!(
        commands::archive_args(Dialect::Msvc, &archive, &objects),
        ["/NOLOGO", "/OUT:core.lib", "unit0.obj"]
    );
    assert_eq!(Dialect::Gnu.object_extension(), "o");
    assert_eq!(Dialect::Msvc.object_extension(), "obj");
    assert_eq!(Dialect::Msvc.default_archiver(), "lib.exe");
    assert_eq!(Dialect::Gnu.default_archiver(), "ar");
}

#[test]
fn runtime_and_defaults_per_target() {
    let cases = [
        ("linux", "gnu", Some("stdc++"), Dialect::Gnu),
        ("macos", "", Some("c++"), Dialect::Gnu),
        ("freebsd", "", Some("c++"), Dialect::Gnu),
        ("windows", "gnu", Some("stdc++"), Dialect::Gnu),
        ("windows", "msvc", None, Dialect::Msvc),
    ];
    for (os, env, runtime, dialect) in cases {
        assert_eq!(commands::default_runtime(os, env), runtime, "{os} {env}");
        assert_eq!(commands::target_dialect(env), dialect, "{os} {env}");
    }
    assert_eq!(Dialect::Msvc.default_compiler(), "clang-cl");
}

/// Compared in the checkout. The package carries no CMake build; cargo
/// writes `Cargo.toml.orig` into every package, which tells the two apart.
#[test]
fn warning_flags_match_cmake() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cmake = match std::fs::read_to_string(root.join("CMakeLists.txt")) {
        Ok(cmake) => cmake,
        Err(_) if root.join("Cargo.toml.orig").is_file() => {
            eprintln!(
                "note: a package without CMakeLists.txt; the flags are compared in the checkout"
            );
            return;
        }
        Err(e) => panic!("CMakeLists.txt: {e}"),
    };
    let line = cmake
        .lines()
        .find(|l| l.starts_with("set(QUORVEL_WARNINGS "))
        .expect("CMake's warning flags");
    let flags: Vec<&str> = line["set(QUORVEL_WARNINGS ".len()..line.len() - 1]
        .split_whitespace()
        .collect();
    assert_eq!(flags, commands::GNU_WARNINGS);
}

#[test]
fn grouping_weighs_sources_by_their_measured_cost() {
    // A stale entry (a source renamed or removed) would leave its
    // replacement weighed by size.
    let src = Path::new(env!("CARGO_MANIFEST_DIR")).join("src");
    for &(name, _) in commands::SOURCE_COSTS {
        assert!(
            src.join(name).is_file(),
            "costed source {name} is not under src/"
        );
    }
    assert_eq!(commands::source_weight("syntax/verify.cpp", 11_363), 0);
    assert_eq!(
        commands::source_weight(r"syntax\parser.cpp", 1),
        commands::source_weight("syntax/parser.cpp", 1)
    );
    assert!(
        commands::source_weight("expand.cpp", 1)
            > commands::source_weight("syntax/parse_pat.cpp", 1)
    );
    // Not measured: its size at about 90 bytes a ms.
    assert_eq!(commands::source_weight("syntax/new_part.cpp", 9_000), 100);
}

#[test]
fn units_take_every_source_once_and_balance_sizes() {
    let sizes = [
        962, 808, 366, 339, 318, 285, 279, 273, 261, 241, 160, 127, 125, 120, 110, 98, 93, 84, 54,
        46, 19,
    ];
    let total: u64 = sizes.iter().sum();
    let largest = sizes[0];
    // (jobs, units expected)
    for (jobs, count) in [
        (0, 1),
        (1, 1),
        (2, 2),
        (3, 3),
        (8, 8),
        (15, commands::MAX_UNITS),
        (64, commands::MAX_UNITS),
    ] {
        let units = commands::group_units(&sizes, jobs);
        assert_eq!(units.len(), count, "jobs {jobs}");
        let mut seen: Vec<usize> = units.iter().flatten().copied().collect();
        seen.sort_unstable();
        assert_eq!(seen, (0..sizes.len()).collect::<Vec<_>>(), "jobs {jobs}");
        for unit in &units {
            assert!(
                unit.windows(2).all(|w| w[0] < w[1]),
                "jobs {jobs}: {unit:?}"
            );
            // Largest-first into the lightest unit: no unit exceeds the
            // even share by more than one source.
            let load: u64 = unit.iter().map(|&i| sizes[i]).sum();
            assert!(
                load <= total / count as u64 + largest,
                "jobs {jobs}: {load}"
            );
        }
        assert_eq!(units, commands::group_units(&sizes, jobs), "deterministic");
    }
    assert_eq!(commands::group_units(&[5, 7], 8), [vec![1], vec![0]]);
    assert!(commands::group_units(&[], 4).is_empty());
}

#[test]
fn unit_includes_each_source_with_forward_slashes() {
    let text = commands::unit_text(&[
        Path::new("/q/src/lib.cpp"),
        Path::new(r"C:\q\src\syntax\token.cpp"),
    ]);
    let includes: Vec<&str> = text.lines().filter(|l| l.starts_with("#include")).collect();
    assert_eq!(
        includes,
        [
            r#"#include "/q/src/lib.cpp""#,
            r#"#include "C:/q/src/syntax/token.cpp""#
        ]
    );
}

#[test]
fn compiler_output_becomes_one_warning_per_line() {
    let output =
        "src/a.cpp:3:7: warning: unused variable 'x' [-Wunused-variable]\n    3 |   int x;\n\n";
    assert_eq!(
        commands::warning_lines(output),
        [
            "cargo:warning=src/a.cpp:3:7: warning: unused variable 'x' [-Wunused-variable]",
            "cargo:warning=    3 |   int x;",
        ]
    );
    assert!(commands::warning_lines("").is_empty());
}

#[test]
fn one_unit_per_job_up_to_the_most() {
    for (jobs, units) in [(0, 1), (1, 1), (2, 2), (7, 7), (64, commands::MAX_UNITS)] {
        assert_eq!(commands::unit_count(jobs), units, "{jobs}");
    }
}
