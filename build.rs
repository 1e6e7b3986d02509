//! Compiles the C++ core under src/ into a static library for the macro.
//!
//! The sources are compiled as a few generated units that each include
//! several of them, one per job cargo allows, all at once: the headers,
//! parsed once per unit, were most of the work of a cold build.
//!
//! Environment, each looked up as `VAR_<host triple>`, `HOST_VAR`, `VAR`
//! (a proc macro runs on the host): `CXX` (compiler, default `c++`, on MSVC
//! targets `clang-cl`; may carry a launcher such as `ccache` and leading
//! arguments),
//! `CXXFLAGS` (appended after our flags), `AR` (default `ar`, `lib.exe`);
//! and `CXXSTDLIB` (the C++ runtime to link; empty links none). When
//! `CXX` has no launcher and cargo's `RUSTC_WRAPPER` is sccache (or another
//! cache of C++ compiles), the compiles go through it, as cc-built C++ does.

#[path = "buildscript/commands.rs"]
mod commands;

use commands::{Dialect, Invocation, Tool};
use std::env;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Output, Stdio};
use std::time::SystemTime;

const LIBRARY: &str = "quorvel_core";

/// Compiled only when a unit fails, to tell a missing C++20 compiler from an
/// error in the core.
const PROBE: &str = "#include <concepts>\n#include <span>\n\
    template <std::integral T> T twice(T x) { return x * 2; }\n\
    int probe() { int v[2] = {1, 2}; std::span<int> s(v); return twice(s[0]); }\n";

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=buildscript");
    // A directory is scanned whole: a new source file reruns the script too.
    println!("cargo:rerun-if-changed=src");

    let manifest_dir = PathBuf::from(var_os("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(var_os("OUT_DIR"));
    let src_dir = manifest_dir.join("src");
    let host = env::var("HOST").unwrap_or_default();
    let target_env = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default();

    let (sources, headers) = scan(&src_dir);
    if sources.is_empty() {
        fail(&format!(
            "quorvel: no C++ sources (*.cpp) found under {}",
            src_dir.display()
        ));
    }
    let toolchain = Toolchain::find(&host, &target_env);
    let obj_dir = out_dir.join("obj");
    create_dir(&obj_dir);

    let num_jobs = match env::var("NUM_JOBS").map(|n| n.parse()) {
        Ok(Ok(jobs)) => jobs,
        _ => 1,
    };
    let objects = compile_units(&toolchain, &src_dir, &obj_dir, &sources, &headers, num_jobs)
        .unwrap_or_else(|message| fail(&message));

    archive(&toolchain, &out_dir, &objects);
    link_directives(&out_dir);
}

/// The compiler and archiver, as the environment selects them.
struct Toolchain {
    cxx: String,
    cxx_from: String,
    compiler: Tool,
    dialect: Dialect,
    extra: Vec<String>,
    host: String,
}

impl Toolchain {
    fn find(host: &str, target_env: &str) -> Toolchain {
        let (cxx_from, cxx) = match setting("CXX", host) {
            Some(found) => found,
            None => {
                let default = commands::target_dialect(target_env).default_compiler();
                ("default".to_owned(), default.to_owned())
            }
        };
        let Some(compiler) = Tool::parse(&cxx) else {
            fail("quorvel: CXX is empty")
        };
        println!("cargo:rerun-if-env-changed=RUSTC_WRAPPER");
        let wrapper = env::var("RUSTC_WRAPPER").unwrap_or_default();
        let had_launcher = compiler.launcher.is_some();
        let compiler = compiler.with_rustc_wrapper(&wrapper);
        // Named in a failure as what runs, and where each part came from.
        let (cxx, cxx_from) = match &compiler.launcher {
            Some(launcher) if !had_launcher => (
                format!("{launcher} {cxx}"),
                format!("{cxx_from}, through RUSTC_WRAPPER"),
            ),
            _ => (cxx, cxx_from),
        };
        if let Err(message) = compiler.check_supported() {
            fail(&message);
        }
        let mut extra = Vec::new();
        if let Some((_, flags)) = setting("CXXFLAGS", host) {
            extra.extend(flags.split_whitespace().map(str::to_owned));
        }
        let dialect = compiler.dialect();
        Toolchain {
            cxx,
            cxx_from,
            compiler,
            dialect,
            extra,
            host: host.to_owned(),
        }
    }
}

/// Compiles the sources as one unit per job, reusing each object whose
/// command and inputs are unchanged; the objects, or why it failed.
fn compile_units(
    toolchain: &Toolchain,
    src_dir: &Path,
    obj_dir: &Path,
    sources: &[PathBuf],
    headers: &[PathBuf],
    jobs: usize,
) -> Result<Vec<PathBuf>, String> {
    let weights: Vec<u64> = sources
        .iter()
        .map(|source| {
            let size = fs::metadata(source).map_or(0, |m| m.len());
            let relative = source.strip_prefix(src_dir).unwrap_or(source);
            commands::source_weight(&relative.to_string_lossy(), size)
        })
        .collect();
    let dialect = toolchain.dialect;
    let mut objects = Vec::new();
    let mut pending = Vec::new();
    for (index, unit) in commands::group_units(&weights, jobs).iter().enumerate() {
        let members: Vec<&Path> = unit.iter().map(|&i| sources[i].as_path()).collect();
        let unit_path = obj_dir.join(format!("unit{index}.cpp"));
        let object = obj_dir.join(format!("unit{index}.{}", dialect.object_extension()));
        let args = commands::compile_args(dialect, src_dir, &toolchain.extra, &unit_path, &object);
        let text = commands::unit_text(&members);
        // Kept beside the object: when it matches and no input is newer,
        // the object is reused.
        let stamp = commands::unit_stamp(&toolchain.compiler, &args, &text);
        let stamp_path = obj_dir.join(format!("unit{index}.stamp"));
        objects.push(object.clone());
        if is_current(&object, &stamp_path, &stamp, &members, headers) {
            continue;
        }
        let _ = fs::remove_file(&stamp_path);
        let _ = fs::remove_file(&object);
        write(&unit_path, &text);
        pending.push(Unit {
            args,
            stamp,
            stamp_path,
            log_path: obj_dir.join(format!("unit{index}.log")),
        });
    }
    let failed = run_units(toolchain, pending)?;
    if !failed.is_empty() {
        return Err(match probe(toolchain, src_dir, obj_dir) {
            Some(reason) => reason,
            None => format!(
                "quorvel: compiling the C++ core failed ({}):\n{failed}",
                toolchain.cxx
            ),
        });
    }
    Ok(objects)
}

/// One compile to run, with the stamp written once it succeeded.
struct Unit {
    args: Vec<String>,
    stamp: String,
    stamp_path: PathBuf,
    // The compiler's output goes to a file, read when it ends: a pipe not
    // read while another unit is waited for could fill and stall it.
    log_path: PathBuf,
}

/// Runs the units at once, one per job cargo allows; the failed compiles'
/// output.
///
/// The jobserver is not asked for tokens: measured, taking them (when free,
/// or polled for while the first unit ran) made the cold build of an app
/// whose other dependencies compile meanwhile 1.26 to 1.35 times slower at
/// `-j 2`, since cargo's own queue takes every freed token first and the
/// core's compile is on that build's critical path.
fn run_units(toolchain: &Toolchain, units: Vec<Unit>) -> Result<String, String> {
    let mut running = Vec::new();
    for unit in units {
        match spawn_unit(toolchain, &unit) {
            Ok(child) => running.push((unit, child)),
            Err(message) => {
                for (_, mut child) in running {
                    let _ = child.kill();
                    let _ = child.wait();
                }
                return Err(message);
            }
        }
    }
    let mut failed = String::new();
    for (unit, mut child) in running {
        let status = child.wait().map_err(|e| format!("quorvel: {e}"))?;
        let text = fs::read_to_string(&unit.log_path).unwrap_or_default();
        if status.success() {
            for line in commands::warning_lines(&text) {
                println!("{line}");
            }
            write(&unit.stamp_path, &unit.stamp);
        } else {
            failed.push_str(&format!("{status}\n{text}\n"));
        }
    }
    Ok(failed)
}

fn spawn_unit(toolchain: &Toolchain, unit: &Unit) -> Result<Child, String> {
    let cannot = |e: std::io::Error| cannot_run(&toolchain.cxx, &toolchain.cxx_from, &e);
    let log = fs::File::create(&unit.log_path)
        .map_err(|e| format!("quorvel: cannot write {}: {e}", unit.log_path.display()))?;
    let log_too = log.try_clone().map_err(|e| format!("quorvel: {e}"))?;
    command(toolchain.compiler.invocation(unit.args.clone()))
        .stdout(Stdio::from(log))
        .stderr(Stdio::from(log_too))
        .spawn()
        .map_err(cannot)
}

fn archive(toolchain: &Toolchain, out_dir: &Path, objects: &[PathBuf]) {
    let dialect = toolchain.dialect;
    let archive = out_dir.join(dialect.archive_name(LIBRARY));
    // A fresh archive each time: `ar` would keep members of removed sources.
    let _ = fs::remove_file(&archive);
    let (ar_from, ar) = match setting("AR", &toolchain.host) {
        Some(found) => found,
        None => ("default".to_owned(), dialect.default_archiver().to_owned()),
    };
    let Some(archiver) = Tool::parse(&ar) else {
        fail("quorvel: AR is empty")
    };
    let object_refs: Vec<&Path> = objects.iter().map(PathBuf::as_path).collect();
    let result =
        command(archiver.invocation(commands::archive_args(dialect, &archive, &object_refs)))
            .output();
    match result {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!(
            "quorvel: `{ar}` failed to archive the core ({}):\n{}",
            output.status,
            output_text(&output)
        )),
        Err(e) => fail(&cannot_run(&ar, &ar_from, &e)),
    }
}

fn link_directives(out_dir: &Path) {
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let target_env = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default();
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    // A symbol the core leaves undefined would otherwise surface only when
    // rustc loads the macro, as "can't find crate for `quorvel`".
    if target_os == "linux" {
        println!("cargo:rustc-link-arg=-Wl,--no-undefined");
    }
    println!("cargo:rerun-if-env-changed=CXXSTDLIB");
    let runtime = match env::var("CXXSTDLIB") {
        Ok(runtime) => runtime.trim().to_owned(),
        Err(_) => commands::default_runtime(&target_os, &target_env)
            .unwrap_or("")
            .to_owned(),
    };
    if !runtime.is_empty() {
        println!("cargo:rustc-link-lib={runtime}");
    }
}

/// Prints `message` for cargo to show and ends the build script.
fn fail(message: &str) -> ! {
    eprintln!("{message}");
    process::exit(1);
}

fn var_os(name: &str) -> std::ffi::OsString {
    match env::var_os(name) {
        Some(value) => value,
        None => fail(&format!("quorvel: {name} is not set")),
    }
}

/// A tool setting with the name it came from; every name consulted is one
/// cargo watches.
fn setting(var: &str, host: &str) -> Option<(String, String)> {
    let names = commands::setting_names(var, host);
    for name in &names {
        println!("cargo:rerun-if-env-changed={name}");
    }
    commands::pick_setting(&names, &|name| env::var(name).ok())
}

fn cannot_run(tool: &str, from: &str, error: &std::io::Error) -> String {
    let reason = match error.kind() {
        ErrorKind::NotFound => "command not found".to_owned(),
        _ => error.to_string(),
    };
    format!(
        "quorvel: cannot run `{tool}` ({from}): {reason}. Building quorvel needs a C++20 \
         compiler (g++ 10+ or clang++ 12+); CXX or HOST_CXX selects it."
    )
}

fn command(invocation: Invocation) -> Command {
    let mut command = Command::new(invocation.program);
    command.args(invocation.args);
    command
}

/// After a failed build: the reason when the compiler does not take C++20 at
/// all, None when it does and the failure is the core's.
fn probe(toolchain: &Toolchain, src_dir: &Path, dir: &Path) -> Option<String> {
    let dialect = toolchain.dialect;
    let source = dir.join("probe.cpp");
    let object = dir.join(format!("probe.{}", dialect.object_extension()));
    write(&source, PROBE);
    let args = commands::compile_args(dialect, src_dir, &toolchain.extra, &source, &object);
    let output = command(toolchain.compiler.invocation(args)).output().ok()?;
    if output.status.success() {
        return None;
    }
    let text = output_text(&output);
    let first = text
        .lines()
        .find(|line| line.contains("error"))
        .or_else(|| text.lines().next())
        .unwrap_or("");
    Some(format!(
        "quorvel: `{}` does not compile C++20 ({}). Building quorvel needs \
         g++ 10+ or clang++ 12+; CXX or HOST_CXX selects it, CXXFLAGS adds flags.",
        toolchain.cxx,
        first.trim()
    ))
}

fn output_text(output: &Output) -> String {
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stdout));
    text
}

/// The `.cpp` sources under `root`, sorted so that units do not depend on
/// the order of directory entries, and the headers.
fn scan(root: &Path) -> (Vec<PathBuf>, Vec<PathBuf>) {
    let (mut sources, mut headers) = (Vec::<PathBuf>::new(), Vec::new());
    let mut pending = vec![root.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) => fail(&format!("quorvel: cannot read {}: {e}", dir.display())),
        };
        for entry in entries.flatten() {
            let path = entry.path();
            match path.extension().and_then(|e| e.to_str()) {
                _ if path.is_dir() => pending.push(path),
                Some("cpp") => {
                    // Insertion by hand: std's sort is much code to compile
                    // for a few dozen names.
                    let mut at = sources.len();
                    while at > 0 && sources[at - 1] > path {
                        at -= 1;
                    }
                    sources.insert(at, path);
                }
                Some("h" | "hpp" | "inc" | "def") => headers.push(path),
                _ => {}
            }
        }
    }
    (sources, headers)
}

/// Whether `object` was built by the command in `stamp` and after every
/// input.
fn is_current(
    object: &Path,
    stamp_path: &Path,
    stamp: &str,
    members: &[&Path],
    headers: &[PathBuf],
) -> bool {
    let Some(built) = modified(object) else {
        return false;
    };
    if fs::read_to_string(stamp_path).ok().as_deref() != Some(stamp) {
        return false;
    }
    let mut inputs = members
        .iter()
        .copied()
        .chain(headers.iter().map(PathBuf::as_path));
    inputs.all(|input| matches!(modified(input), Some(time) if time <= built))
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

fn create_dir(dir: &Path) {
    if let Err(e) = fs::create_dir_all(dir) {
        fail(&format!("quorvel: cannot create {}: {e}", dir.display()));
    }
}

fn write(path: &Path, text: &str) {
    if let Err(e) = fs::write(path, text) {
        fail(&format!("quorvel: cannot write {}: {e}", path.display()));
    }
}
