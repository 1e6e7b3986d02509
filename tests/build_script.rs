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
    let cases: &[(&[(&str, &str)], Option<&str>)] = &[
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

#[test]
fn compile_commands_per_dialect() {
    let extra = vec!["-march=native".to_owned()];
    let gnu = commands::compile_args(
        Dialect::Gnu,
        Path::new("/q/src"),
        &extra,
        Path::new("/out/unit0.cpp"),
        Path::new("/out/unit0.o"),
    );
    let expected_gnu = [
        "-std=c++20",
        "-O2",
        "-g0",
        "-fPIC",
        "-fvisibility=hidden",
        "-pipe",
        "-Wall",
        "-Wextra",
        "-Wpedantic",
        "-Wshadow",
        "-Wconversion",
        "-Wno-sign-conversion",
        "-I/q/src",
        "-march=native",
        "-c",
        "/out/unit0.cpp",
        "-o",
        "/out/unit0.o",
    ];
    assert_eq!(gnu, expected_gnu);

    let msvc = commands::compile_args(
        Dialect::Msvc,
        Path::new(r"C:\q\src"),
        &[],
        Path::new(r"C:\out\unit0.cpp"),
        Path::new(r"C:\out\unit0.obj"),
    );
    let expected_msvc = [
        "/nologo",
        "/std:c++20",
        "/O2",
        "/EHsc",
        "/MD",
        "/W4",
        "-Wpedantic",
        "-Wshadow",
        "-Wconversion",
        "-Wno-sign-conversion",
        r"/IC:\q\src",
        "/c",
        r"C:\out\unit0.cpp",
        r"/FoC:\out\unit0.obj",
    ];
    assert_eq!(msvc, expected_msvc);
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
