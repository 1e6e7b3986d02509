//! Compile-error tests: each `tests/ui/NAME.rs` is compiled by rustc against
//! the built macro, and its errors, one `LINE:COL: error: MESSAGE` line each,
//! must equal `tests/ui/NAME.stderr`. `QUORVEL_BLESS=1 cargo test --test ui`
//! rewrites the `.stderr` files from what rustc reports.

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

struct Outcome {
    name: String,
    expected: Option<String>,
    got: String,
    raw: String,
}

fn compile(rustc: &str, dylib: &Path, ui_dir: &Path, out_root: &Path, file: &str) -> Outcome {
    let out_dir = out_root.join(file.trim_end_matches(".rs"));
    fs::create_dir_all(&out_dir).expect("create output directory");
    let deps = dylib.parent().expect("library directory");
    let mut extern_arg = std::ffi::OsString::from("quorvel=");
    extern_arg.push(dylib);
    let output = Command::new(rustc)
        .current_dir(ui_dir)
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--error-format=short",
        ])
        .arg("--extern")
        .arg(extern_arg)
        .arg("-L")
        .arg(deps)
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(file)
        .output()
        .unwrap_or_else(|e| panic!("cannot run `{rustc}`: {e}"));
    let raw = String::from_utf8_lossy(&output.stderr).into_owned();
    let mut got = normalise(&raw, file).join("\n");
    if !got.is_empty() {
        got.push('\n');
    }
    let golden = ui_dir.join(file).with_extension("stderr");
    Outcome {
        name: file.to_owned(),
        expected: fs::read_to_string(golden).ok(),
        got,
        raw,
    }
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
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_owned());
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
            .map(|file| scope.spawn(|| compile(&rustc, &dylib, &ui_dir, &out_root, file)))
            .collect();
        handles
            .into_iter()
            .map(|h| h.join().expect("fixture thread"))
            .collect()
    });
    let _ = fs::remove_dir_all(&out_root);

    let mut failures = Vec::new();
    for outcome in &outcomes {
        if outcome.expected.as_deref() == Some(outcome.got.as_str()) {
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
        "{} of {} ui fixtures differ from their .stderr:\n{}",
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
