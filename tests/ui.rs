//! Compile-error tests: each `tests/ui/NAME.rs` is compiled by rustc against
//! the built macro, and its errors, one `LINE:COL: error: MESSAGE` line each,
//! must equal `tests/ui/NAME.stderr`. `QUORVEL_BLESS=1 cargo test --test ui`
//! rewrites the `.stderr` files from what rustc reports.
//!
//! Lines `//@ WORD` at the head of a fixture change how it is built:
//! - `//@ run`: a program that must build with `-D warnings` and exit 0; it
//!   has no `.stderr`.
//! - `//@ clippy`: compiled by `clippy-driver` instead of rustc; skipped,
//!   with a note, when that does not run.
//! - `//@ nightly`: for syntax only a nightly rustc knows; skipped, with a
//!   note, when rustc is not a nightly.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::thread;

const DYLIB_SUFFIX: &str = env::consts::DLL_SUFFIX;

/// The macro's dynamic library next to this test executable, the newest if
/// several builds left one there.
fn macro_library() -> PathBuf {
    let exe = env::current_exe().expect("current_exe");
    let deps = exe.parent().expect("test executable has a directory");
    let prefix = format!("{}quorvel-", env::consts::DLL_PREFIX);
    let newest = fs::read_dir(deps)
        .unwrap_or_else(|e| panic!("cannot list {}: {e}", deps.display()))
        .filter_map(|entry| {
            let entry = entry.ok()?;
            let name = entry.file_name().into_string().ok()?;
            if !(name.starts_with(&prefix) && name.ends_with(DYLIB_SUFFIX)) {
                return None;
            }
            Some((entry.metadata().ok()?.modified().ok()?, entry.path()))
        })
        .max();
    match newest {
        Some((_, path)) => path,
        None => panic!(
            "no {prefix}*{DYLIB_SUFFIX} in {}; build the crate first",
            deps.display()
        ),
    }
}

/// Errors that rustc reports for `file` itself, as `LINE:COL: error: MESSAGE`.
fn normalise(stderr: &str, file: &str) -> Vec<String> {
    let prefix = format!("{file}:");
    let mut lines = Vec::new();
    for line in stderr.lines() {
        let Some(rest) = line.strip_prefix(&prefix) else {
            continue;
        };
        let mut parts = rest.splitn(3, ':');
        let (Some(row), Some(col), Some(diagnostic)) = (parts.next(), parts.next(), parts.next())
        else {
            continue;
        };
        let diagnostic = diagnostic.trim_start();
        // `error: ...` or `error[E0425]: ...`; warnings and notes are dropped.
        let Some(after) = diagnostic.strip_prefix("error") else {
            continue;
        };
        let message = match after.strip_prefix('[') {
            Some(coded) => coded.split_once("]: ").map(|(_, m)| m),
            None => after.strip_prefix(": "),
        };
        let Some(message) = message else { continue };
        if message.starts_with("aborting due to") {
            continue;
        }
        lines.push(format!("{row}:{col}: error: {message}"));
    }
    lines
}

/// How a fixture is built, from its `//@` lines.
#[derive(Debug, Default, PartialEq)]
struct Directives {
    run: bool,
    clippy: bool,
    nightly: bool,
}

fn directives(source: &str) -> Result<Directives, String> {
    let mut found = Directives::default();
    for line in source.lines() {
        let Some(word) = line.strip_prefix("//@") else {
            break;
        };
        match word.trim() {
            "run" => found.run = true,
            "clippy" => found.clippy = true,
            "nightly" => found.nightly = true,
            other => return Err(format!("unknown directive `//@ {other}`")),
        }
    }
    Ok(found)
}

/// The compilers a fixture may ask for. `clippy` is None when
/// `clippy-driver` does not run.
struct Drivers {
    rustc: String,
    clippy: Option<String>,
    /// Whether `rustc` is a nightly (or a development build), which takes
    /// `#![feature]`.
    nightly: bool,
}

impl Drivers {
    fn find() -> Drivers {
        let clippy = env::var("CLIPPY_DRIVER").unwrap_or_else(|_| "clippy-driver".to_owned());
        let works = Command::new(&clippy)
            .arg("-V")
            .output()
            .is_ok_and(|o| o.status.success());
        let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_owned());
        let version = Command::new(&rustc)
            .arg("-V")
            .output()
            .map(|o| String::from_utf8_lossy(&o.stdout).into_owned())
            .unwrap_or_default();
        Drivers {
            nightly: version.contains("-nightly") || version.contains("-dev"),
            rustc,
            clippy: works.then_some(clippy),
        }
    }
}

struct Outcome {
    name: String,
    expected: Option<String>,
    got: String,
    raw: String,
    /// Why a fixture failed in a way blessing cannot fix.
    broken: Option<String>,
    skipped: Option<&'static str>,
    /// A `//@ run` fixture that built cleanly and exited 0.
    ran: bool,
}

fn compile(drivers: &Drivers, dylib: &Path, ui_dir: &Path, out_root: &Path, file: &str) -> Outcome {
    let mut outcome = Outcome {
        name: file.to_owned(),
        expected: fs::read_to_string(ui_dir.join(file).with_extension("stderr")).ok(),
        got: String::new(),
        raw: String::new(),
        broken: None,
        skipped: None,
        ran: false,
    };
    let source = fs::read_to_string(ui_dir.join(file)).expect("read fixture");
    let directives = match directives(&source) {
        Ok(d) => d,
        Err(message) => {
            outcome.broken = Some(message);
            return outcome;
        }
    };
    if directives.nightly && !drivers.nightly {
        outcome.skipped = Some("rustc is not a nightly");
        return outcome;
    }
    let driver = if directives.clippy {
        match &drivers.clippy {
            Some(clippy) => clippy,
            None => {
                outcome.skipped = Some("clippy-driver does not run");
                return outcome;
            }
        }
    } else {
        &drivers.rustc
    };

    let stem = file.trim_end_matches(".rs");
    let out_dir = out_root.join(stem);
    fs::create_dir_all(&out_dir).expect("create output directory");
    let deps = dylib.parent().expect("library directory");
    let mut extern_arg = std::ffi::OsString::from("quorvel=");
    extern_arg.push(dylib);
    let mut command = Command::new(driver);
    command
        .current_dir(ui_dir)
        .args(["--edition", "2021", "--error-format=short"])
        .args(["--crate-type", if directives.run { "bin" } else { "lib" }]);
    if directives.run {
        command.args(["-D", "warnings"]);
    }
    let output = command
        .arg("--extern")
        .arg(extern_arg)
        .arg("-L")
        .arg(deps)
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(file)
        .output()
        .unwrap_or_else(|e| panic!("cannot run `{driver}`: {e}"));
    outcome.raw = String::from_utf8_lossy(&output.stderr).into_owned();
    outcome.got = normalise(&outcome.raw, file).join("\n");
    if !outcome.got.is_empty() {
        outcome.got.push('\n');
    }
    if !directives.run {
        return outcome;
    }

    if outcome.expected.is_some() {
        outcome.broken = Some("a `//@ run` fixture has no .stderr".to_owned());
    } else if !output.status.success() {
        outcome.broken = Some(format!("does not build ({})", output.status));
    } else {
        let program = out_dir.join(format!("{stem}{}", env::consts::EXE_SUFFIX));
        let ran = Command::new(&program)
            .output()
            .unwrap_or_else(|e| panic!("cannot run {}: {e}", program.display()));
        outcome.ran = ran.status.success();
        if !outcome.ran {
            outcome.broken = Some(format!("the program failed ({})", ran.status));
            outcome.raw = String::from_utf8_lossy(&ran.stderr).into_owned();
        }
    }
    outcome
}

fn describe_mismatch(outcome: &Outcome) -> String {
    let expected = outcome.expected.as_deref().unwrap_or("");
    let mut text = format!("--- fixture tests/ui/{}\n", outcome.name);
    if outcome.expected.is_none() {
        text.push_str("(no .stderr file; run with QUORVEL_BLESS=1 to write one)\n");
    }
    text.push_str(&format!("expected:\n{expected}got:\n{}", outcome.got));
    let expected_lines: Vec<&str> = expected.lines().collect();
    let got_lines: Vec<&str> = outcome.got.lines().collect();
    text.push_str("diff (- expected only, + got only):\n");
    for line in &expected_lines {
        if !got_lines.contains(line) {
            text.push_str(&format!("- {line}\n"));
        }
    }
    for line in &got_lines {
        if !expected_lines.contains(line) {
            text.push_str(&format!("+ {line}\n"));
        }
    }
    text.push_str(&format!("rustc said:\n{}\n", outcome.raw));
    text
}

#[test]
fn ui() {
    let manifest_dir = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let ui_dir = manifest_dir.join("tests/ui");
    let drivers = Drivers::find();
    let dylib = macro_library();
    let bless = env::var_os("QUORVEL_BLESS").is_some_and(|v| v == "1");

    let mut fixtures: Vec<String> = fs::read_dir(&ui_dir)
        .expect("list tests/ui")
        .filter_map(|e| e.ok()?.file_name().into_string().ok())
        .filter(|name| name.ends_with(".rs"))
        .collect();
    fixtures.sort();
    assert!(!fixtures.is_empty(), "no fixtures in {}", ui_dir.display());

    let out_root = env::temp_dir().join(format!("quorvel-ui-{}", std::process::id()));
    let outcomes: Vec<Outcome> = thread::scope(|scope| {
        let handles: Vec<_> = fixtures
            .iter()
            .map(|file| scope.spawn(|| compile(&drivers, &dylib, &ui_dir, &out_root, file)))
            .collect();
        handles
            .into_iter()
            .map(|h| h.join().expect("fixture thread"))
            .collect()
    });
    let _ = fs::remove_dir_all(&out_root);

    let mut failures = Vec::new();
    for outcome in &outcomes {
        if let Some(reason) = outcome.skipped {
            eprintln!("skipped tests/ui/{}: {reason}", outcome.name);
            continue;
        }
        if let Some(reason) = &outcome.broken {
            failures.push(format!(
                "--- fixture tests/ui/{}: {reason}\n{}",
                outcome.name, outcome.raw
            ));
            continue;
        }
        if outcome.ran || outcome.expected.as_deref() == Some(outcome.got.as_str()) {
            continue;
        }
        if bless {
            let golden = ui_dir.join(&outcome.name).with_extension("stderr");
            fs::write(&golden, &outcome.got).expect("write .stderr");
            eprintln!(
                "blessed tests/ui/{}",
                golden.file_name().unwrap().to_string_lossy()
            );
        } else {
            failures.push(describe_mismatch(outcome));
        }
    }
    assert!(
        failures.is_empty(),
        "{} of {} ui fixtures failed:\n{}",
        failures.len(),
        outcomes.len(),
        failures.join("\n")
    );
}

#[test]
fn normalise_keeps_only_errors_of_the_fixture() {
    let stderr = "\
f.rs:3:1: error: expected an async function
f.rs:4:9: warning: unused variable: `x`
other.rs:1:1: error: elsewhere
f.rs:7:13: error[E0425]: cannot find function `g` in this scope
ff.rs:1:1: error: similar name
error: aborting due to 2 previous errors
f.rs:9:2: error: has: colons: inside
";
    assert_eq!(
        normalise(stderr, "f.rs"),
        [
            "3:1: error: expected an async function",
            "7:13: error: cannot find function `g` in this scope",
            "9:2: error: has: colons: inside",
        ]
    );
}

#[test]
fn directives_are_read_from_the_head_of_a_fixture() {
    let cases = [
        ("use quorvel::quorvel;\n", Ok(Directives::default())),
        (
            "//@ run\n// why\n",
            Ok(Directives {
                run: true,
                ..Directives::default()
            }),
        ),
        (
            "//@ clippy\n//@ run\n",
            Ok(Directives {
                run: true,
                clippy: true,
                nightly: false,
            }),
        ),
        (
            "//@ nightly\n//@ run\n",
            Ok(Directives {
                run: true,
                nightly: true,
                ..Directives::default()
            }),
        ),
        // Only the leading lines count.
        ("// note\n//@ run\n", Ok(Directives::default())),
        ("//@ rn\n", Err("unknown directive `//@ rn`".to_owned())),
    ];
    for (source, expected) in cases {
        assert_eq!(directives(source), expected, "source {source:?}");
    }
}

/// The declaration on a rustdoc page, with the markup, the spaces and the
/// trailing commas of a declaration broken over lines dropped.
fn documented_declaration(html: &str) -> String {
    let start = html
        .find("item-decl")
        .expect("the page has an item declaration");
    let end = html[start..]
        .find("</pre>")
        .map_or(html.len(), |n| start + n);
    let mut text = String::new();
    let mut in_tag = false;
    for ch in html[start..end].chars() {
        match ch {
            '<' => in_tag = true,
            '>' if in_tag => in_tag = false,
            _ if in_tag || ch.is_whitespace() => {}
            _ => text.push(ch),
        }
    }
    let text = text.strip_prefix("item-decl\">").unwrap_or(&text);
    text.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&#39;", "'")
        .replace("&amp;", "&")
        .replace(",)", ")")
        .trim_end_matches(',')
        .to_owned()
}

/// rustdoc documents the function the attribute wrote, not the `async fn`.
#[test]
fn rustdoc_shows_the_rewritten_signature() {
    let rustdoc = env::var("RUSTDOC").unwrap_or_else(|_| "rustdoc".to_owned());
    let dylib = macro_library();
    let dir = env::temp_dir().join(format!("quorvel-rustdoc-{}", std::process::id()));
    fs::create_dir_all(&dir).expect("create rustdoc directory");
    let source = dir.join("documented.rs");
    fs::write(
        &source,
        "use quorvel::quorvel;\n\
         #[quorvel(?Send)]\n\
         pub async fn total(n: u64) -> u64 { n }\n\
         #[quorvel]\n\
         pub async fn length(s: &str) -> usize { s.len() }\n",
    )
    .expect("write fixture");
    let mut extern_arg = std::ffi::OsString::from("quorvel=");
    extern_arg.push(&dylib);
    let output = Command::new(&rustdoc)
        .args(["--edition", "2021", "--crate-type", "lib"])
        .arg("--extern")
        .arg(extern_arg)
        .arg("-L")
        .arg(dylib.parent().expect("library directory"))
        .arg("-o")
        .arg(dir.join("doc"))
        .arg(&source)
        .output()
        .unwrap_or_else(|e| panic!("cannot run `{rustdoc}`: {e}"));
    assert!(
        output.status.success(),
        "rustdoc failed:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
    let page = |name: &str| {
        let path = dir.join("doc/documented").join(format!("fn.{name}.html"));
        let html = fs::read_to_string(&path)
            .unwrap_or_else(|e| panic!("cannot read {}: {e}", path.display()));
        documented_declaration(&html)
    };
    let total = page("total");
    let length = page("length");
    let _ = fs::remove_dir_all(&dir);

    assert_eq!(total, "pubfntotal(n:u64)->Pin<Box<dynFuture<Output=u64>>>");
    assert_eq!(
        length,
        "pubfnlength<'life0,'quorvel>(s:&'life0str)\
         ->Pin<Box<dynFuture<Output=usize>+Send+'quorvel>>where'life0:'quorvel"
    );
}
