//! Compiles the C++ core under src/ into a static library for the macro.
//!
//! Environment: `CXX` (compiler, default `c++`, may carry leading arguments
//! such as a launcher), `CXXFLAGS` (appended after our flags), `AR` (default
//! `ar`), `CXXSTDLIB` (the C++ runtime to link; empty links none).

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIBRARY: &str = "quorvel_core";

const PROBE: &str = r#"#include <concepts>
#include <span>
template <std::integral T>
T twice(T x) { return x * 2; }
int probe() {
  int values[2] = {1, 2};
  std::span<int> view(values);
  return twice(view[0]) + static_cast<int>(view.size());
}
"#;

fn main() {
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    println!("cargo:rerun-if-changed=build.rs");

    let manifest_dir =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src_dir = manifest_dir.join("src");

    let tree = scan(&src_dir);
    for dir in &tree.dirs {
        println!("cargo:rerun-if-changed={}", dir.display());
    }
    for file in tree.sources.iter().chain(&tree.headers) {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    if tree.sources.is_empty() {
        fail(&format!(
            "quorvel: no C++ sources (*.cpp) found under {}",
            src_dir.display()
        ));
    }

    let compiler = Compiler::from_env();
    let mut flags: Vec<OsString> = ["-std=c++20", "-O2", "-g0", "-fPIC", "-fvisibility=hidden"]
        .iter()
        .map(OsString::from)
        .collect();
    flags.push("-I".into());
    flags.push(src_dir.clone().into());
    if let Some(extra) = env::var_os("CXXFLAGS") {
        flags.extend(
            extra
                .to_string_lossy()
                .split_whitespace()
                .map(OsString::from),
        );
    }

    compiler.probe(&flags, &out_dir);

    let objects = compile_all(&compiler, &flags, &src_dir, &tree, &out_dir);
    let archive = out_dir.join(format!("lib{LIBRARY}.a"));
    archive_objects(&archive, &objects);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    // A symbol the core leaves undefined would otherwise surface only when
    // rustc loads the macro, as "can't find crate for `quorvel`".
    if env::var("CARGO_CFG_TARGET_OS").as_deref() == Ok("linux") {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    if let Some(runtime) = cxx_runtime() {
        println!("cargo:rustc-link-lib={runtime}");
    }
}

/// Prints `message` for cargo to show and ends the build script.
fn fail(message: &str) -> ! {
    eprintln!("{message}");
    process::exit(1);
}

#[derive(Default)]
struct SourceTree {
    dirs: Vec<PathBuf>,
    sources: Vec<PathBuf>,
    headers: Vec<PathBuf>,
}

fn scan(root: &Path) -> SourceTree {
    let mut tree = SourceTree::default();
    let mut pending = vec![root.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let entries = fs::read_dir(&dir)
            .unwrap_or_else(|e| fail(&format!("quorvel: cannot read {}: {e}", dir.display())));
        for entry in entries {
            let path = entry
                .unwrap_or_else(|e| fail(&format!("quorvel: cannot read {}: {e}", dir.display())))
                .path();
            if path.is_dir() {
                pending.push(path);
                continue;
            }
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => tree.sources.push(path),
                Some("h" | "hpp" | "inc" | "def") => tree.headers.push(path),
                _ => {}
            }
        }
        tree.dirs.push(dir);
    }
    tree.dirs.sort();
    tree.sources.sort();
    tree.headers.sort();
    tree
}

struct Compiler {
    program: OsString,
    leading: Vec<OsString>,
    /// As the user wrote it, for messages.
    shown: String,
}

impl Compiler {
    fn from_env() -> Compiler {
        let spec = env::var("CXX").ok().filter(|s| !s.trim().is_empty());
        let shown = spec.clone().unwrap_or_else(|| "c++".to_owned());
        let mut words = shown.split_whitespace().map(OsString::from);
        let program = words.next().unwrap_or_else(|| "c++".into());
        Compiler {
            program,
            leading: words.collect(),
            shown,
        }
    }

    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.leading);
        command
    }

    /// Fails the build unless the compiler builds a small C++20 program.
    fn probe(&self, flags: &[OsString], out_dir: &Path) {
        let source = out_dir.join("quorvel_probe.cpp");
        let object = out_dir.join("quorvel_probe.o");
        if let Err(e) = fs::write(&source, PROBE) {
            fail(&format!("quorvel: cannot write {}: {e}", source.display()));
        }
        let result = self
            .command()
            .args(flags)
            .arg("-c")
            .arg(&source)
            .arg("-o")
            .arg(&object)
            .output();
        let reason = match result {
            Ok(output) if output.status.success() => return,
            Ok(output) => {
                let text = compiler_text(&output);
                let first = text
                    .lines()
                    .find(|l| l.contains("error"))
                    .or(text.lines().next());
                match first {
                    Some(line) => format!("it does not compile C++20 ({})", line.trim()),
                    None => format!("it does not compile C++20 ({})", output.status),
                }
            }
            Err(e) if e.kind() == ErrorKind::NotFound => "command not found".to_owned(),
            Err(e) => format!("cannot run it: {e}"),
        };
        fail(&format!(
            "quorvel: no C++20 compiler found (tried `{}`): {reason}. \
             Install g++ 10+ or clang++ 12+, or set CXX.",
            self.shown
        ));
    }
}

fn compiler_text(output: &Output) -> String {
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stdout));
    text
}

/// Object file name for a source: its path under src/ with separators
/// flattened, so `syntax/lexer.cpp` and `lexer.cpp` do not collide.
fn object_name(src_dir: &Path, source: &Path) -> String {
    let relative = source.strip_prefix(src_dir).unwrap_or(source);
    let parts: Vec<String> = relative
        .components()
        .map(|c| c.as_os_str().to_string_lossy().into_owned())
        .collect();
    format!("{}.o", parts.join("__"))
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// Compiles every source in parallel. Objects from an earlier run are kept
/// when they are newer than their source and every header and were built
/// with the same command line (recorded in a stamp file): build.rs reruns
/// whenever anything under src/ changes, lib.rs included.
fn compile_all(
    compiler: &Compiler,
    flags: &[OsString],
    src_dir: &Path,
    tree: &SourceTree,
    out_dir: &Path,
) -> Vec<PathBuf> {
    let obj_dir = out_dir.join("obj");
    if let Err(e) = fs::create_dir_all(&obj_dir) {
        fail(&format!(
            "quorvel: cannot create {}: {e}",
            obj_dir.display()
        ));
    }
    let stamp_path = obj_dir.join("command-line");
    let stamp = format!("{:?} {:?} {:?}", compiler.program, compiler.leading, flags);
    let stamp_matches = fs::read_to_string(&stamp_path)
        .map(|s| s == stamp)
        .unwrap_or(false);
    // Written back only after every compile succeeded.
    let _ = fs::remove_file(&stamp_path);
    let newest_header = tree.headers.iter().filter_map(|h| modified(h)).max();

    let jobs: Vec<(PathBuf, PathBuf)> = tree
        .sources
        .iter()
        .map(|s| (s.clone(), obj_dir.join(object_name(src_dir, s))))
        .collect();
    let todo: Vec<&(PathBuf, PathBuf)> = jobs
        .iter()
        .filter(|(source, object)| {
            let Some(built) = modified(object) else {
                return true;
            };
            let inputs = [modified(source), newest_header];
            !stamp_matches || inputs.iter().any(|t| t.is_none_or(|t| t > built))
        })
        .collect();

    let workers = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1)
        .clamp(1, todo.len().max(1));
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some((source, object)) = todo.get(i) else {
                    break;
                };
                let _ = fs::remove_file(object);
                let result = compiler
                    .command()
                    .args(flags)
                    .arg("-c")
                    .arg(source)
                    .arg("-o")
                    .arg(object)
                    .output();
                let report = match result {
                    Ok(output) if output.status.success() => {
                        let text = compiler_text(&output);
                        if !text.trim().is_empty() {
                            eprint!("{text}");
                        }
                        continue;
                    }
                    Ok(output) => format!(
                        "quorvel: compiling {} failed ({}):\n{}",
                        source.display(),
                        output.status,
                        compiler_text(&output)
                    ),
                    Err(e) => format!("quorvel: cannot run `{}`: {e}", compiler.shown),
                };
                failures.lock().unwrap().push(report);
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        fail(&failures.join("\n"));
    }
    let _ = fs::write(&stamp_path, stamp);
    jobs.into_iter().map(|(_, object)| object).collect()
}

fn archive_objects(archive: &Path, objects: &[PathBuf]) {
    // A fresh archive each time: `ar` would keep members of removed sources.
    let _ = fs::remove_file(archive);
    let ar = env::var("AR")
        .ok()
        .filter(|s| !s.trim().is_empty())
        .unwrap_or_else(|| "ar".to_owned());
    let mut words = ar.split_whitespace();
    let program = words.next().unwrap_or("ar");
    let result = Command::new(program)
        .args(words)
        .arg("crs")
        .arg(archive)
        .args(objects)
        .output();
    match result {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!(
            "quorvel: `{ar}` failed to archive the core ({}):\n{}",
            output.status,
            compiler_text(&output)
        )),
        Err(e) => fail(&format!("quorvel: cannot run `{ar}`: {e}")),
    }
}

/// The C++ runtime library to link, or None when `CXXSTDLIB` is set empty.
fn cxx_runtime() -> Option<String> {
    if let Ok(runtime) = env::var("CXXSTDLIB") {
        let runtime = runtime.trim();
        return (!runtime.is_empty()).then(|| runtime.to_owned());
    }
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let llvm_runtime = matches!(os.as_str(), "macos" | "ios" | "freebsd" | "openbsd");
    Some(if llvm_runtime { "c++" } else { "stdc++" }.to_owned())
}
